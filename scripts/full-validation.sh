#!/usr/bin/env bash
# The full validation (every test, Faster Validation off) of candidates through
# `strtoint32-cli validate`, whose engine spreads all of them over the processors as one queue.
# Writes each validation line as its verdict arrives, with the seconds since the line before,
# then the time of the whole run:
#   NAME <TAB> DIGIT <TAB> Passed|Failed <TAB> SECONDS s
#   --- <TAB> SECONDS s
#
# usage: full-validation.sh [--all] [--cli PATH] [--jobs N] [--OPTION]... [NAME]...
#   NAME...     the candidates to validate; by default the reference and the six portable
#               candidates (their "a" copies)
#   --all       every registered candidate
#   --cli PATH  the strtoint32-cli to run (default: $S32_CLI, else build/cli/strtoint32-cli)
#   --jobs N    threads (default: the processors this process may use)
#   --OPTION    passed on to strtoint32-cli validate
# Exit status: that of strtoint32-cli validate: 0 when every candidate passed, 1 when one failed,
# 2 for a usage error.
set -uo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cli=${S32_CLI:-$repo/build/cli/strtoint32-cli}
jobs=$(nproc)
all=0
options=()
names=()

usage() {
  sed -n '/^# usage:/,/^[^#]/p' "$0" | sed -n 's/^# \{0,1\}//p' >&2
  exit 2
}

while [ $# -gt 0 ]; do
  case $1 in
    --all) all=1 ;;
    --cli) [ $# -ge 2 ] || usage; cli=$2; shift ;;
    --jobs) [ $# -ge 2 ] || usage; jobs=$2; shift ;;
    --help|-h) usage ;;
    --*) options+=("$1") ;;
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

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }

start=$(now)
previous=$start
"$cli" validate --jobs "$jobs" "${options[@]}" "${names[@]}" </dev/null |
  while IFS= read -r line; do
    current=$(now)
    printf '%s\t%s s\n' "$line" "$(seconds "$previous" "$current")"
    previous=$current
  done
status=${PIPESTATUS[0]}
printf -- '---\t%s s\n' "$(seconds "$start" "$(now)")"
exit "$status"
