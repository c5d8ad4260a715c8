#!/usr/bin/env bash
# Runs the full validation (all 43 tests, Faster Validation off) of candidates, one process per
# candidate, as many at a time as there are cores, and writes each one's verdict and wall time:
#   NAME <TAB> Passed|Failed <TAB> SECONDS s [<TAB> what failed]
#
# usage: full-validation.sh [--all] [--cli PATH] [--jobs N] [NAME]...
#   NAME...     the candidates to validate; by default the reference and the six portable
#               candidates (their "a" copies)
#   --all       every registered candidate
#   --cli PATH  the strtoint32-cli to run (default: $S32_CLI, else build/cli/strtoint32-cli)
#   --jobs N    processes at a time (default: the number of cores)
# Exit status: 0 when every candidate passed, 1 when one failed, 2 for a usage error.
set -uo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cli=${S32_CLI:-$repo/build/cli/strtoint32-cli}
jobs=$(nproc)
all=0
names=()

usage() {
  sed -n '6,12p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

while [ $# -gt 0 ]; do
  case $1 in
    --all) all=1 ;;
    --cli) [ $# -ge 2 ] || usage; cli=$2; shift ;;
    --jobs) [ $# -ge 2 ] || usage; jobs=$2; shift ;;
    --*) usage ;;
    *) names+=("$1") ;;
  esac
  shift
done

[ -x "$cli" ] || { echo "full-validation.sh: no strtoint32-cli at $cli" >&2; exit 2; }
if [ $all -eq 1 ]; then
  mapfile -t names < <("$cli" list | cut -f1)
elif [ ${#names[@]} -eq 0 ]; then
  names=(StrToInt32_RTL_Pas_1_a StrToInt32_GAV_Pas_24_a StrToInt32_GAV_Pas_25_a
         StrToInt32_GAV_Pas_26_a StrToInt32_NEB_PAS_4_a StrToInt32_NEB_PAS_6_a
         StrToInt32_NEB_PAS_7_a)
fi

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

# Validates one candidate and writes its result line.
validate_one() {
  local name=$1 start=$SECONDS verdict
  "$cli" validate "$name" >"$results/$name.out" 2>"$results/$name.err" </dev/null
  verdict=$(cut -f3 "$results/$name.out")
  local line
  line=$(printf '%s\t%s\t%d s' "$name" "${verdict:-Failed}" $((SECONDS - start)))
  if [ "$verdict" != Passed ]; then
    line+=$'\t'$(tr '\n' ' ' <"$results/$name.err" | sed 's/ $//')
  fi
  printf '%s\n' "$line" >"$results/$name.result"
  printf '%s\n' "$line"
}

for name in "${names[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  validate_one "$name" &
done
wait

status=0
echo "---"
for name in "${names[@]}"; do
  cat "$results/$name.result"
  [ "$(cut -f2 "$results/$name.result")" = Passed ] || status=1
done
exit $status
