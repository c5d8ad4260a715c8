#!/usr/bin/env bash
# How long validation takes here, as the README states it: the wall time of
# `strtoint32-cli validate` for Faster Validation (with the extended tests) of the reference and of
# each contributed candidate's "a" copy, on one core and on several, and of a full validation of
# one entry; on one core also what the extended tests add (the same without them, --spec-only).
# Prints the processor, the cores and the load before and after each part.
#
# usage: validation-times.sh [--core N] [--cores LIST] [--full NAME] [--no-full] [--cli PATH]
#   --core N      the one core for the one-thread runs (default 0)
#   --cores LIST  the cores for the parallel runs, as taskset takes them (default: all)
#   --full NAME   the entry whose full validation is timed (default StrToInt32_NEB_IA32_7_a)
#   --no-full     leave the full validation out (it takes about 300 CPU-seconds)
#   --cli PATH    the strtoint32-cli to run (default: $S32_CLI, else build/cli/strtoint32-cli)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cli=${S32_CLI:-$repo/build/cli/strtoint32-cli}
core=0
cores=0-$(($(nproc --all) - 1))
full=StrToInt32_NEB_IA32_7_a
run_full=1

usage() {
  sed -n '/^# usage:/,/^[^#]/p' "$0" | sed -n 's/^# \{0,1\}//p' >&2
  exit 2
}

while [ $# -gt 0 ]; do
  case $1 in
    --core) [ $# -ge 2 ] || usage; core=$2; shift ;;
    --cores) [ $# -ge 2 ] || usage; cores=$2; shift ;;
    --full) [ $# -ge 2 ] || usage; full=$2; shift ;;
    --no-full) run_full=0 ;;
    --cli) [ $# -ge 2 ] || usage; cli=$2; shift ;;
    *) usage ;;
  esac
  shift
done
[ -x "$cli" ] || { echo "validation-times.sh: no strtoint32-cli at $cli" >&2; exit 2; }

now() { date +%s.%N; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
# Wall seconds of one validation, run with taskset on $1; the validation line goes to stderr.
seconds_of() {
  local on=$1
  shift
  local start
  start=$(now)
  taskset -c "$on" "$cli" validate "$@" </dev/null >&2
  awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'
}
# "min to max" of the numbers on standard input.
range() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s to %s", lo, hi }'; }

reference=StrToInt32_RTL_Pas_1_a
mapfile -t contributed < <("$cli" list | cut -f1 | grep '_a$' | grep -v "^$reference\$")
parallel=$(taskset -c "$cores" nproc)

echo "processor: $("$cli" sysinfo | sed -n 's/^Processor: //p')"
echo "one core: $core; parallel: cores $cores ($parallel threads)"

for mode in one parallel; do
  if [ $mode = one ]; then on=$core jobs=1; else on=$cores jobs=0; fi
  echo
  echo "Faster Validation with the extended tests, $mode: load before $(load)"
  times=()
  extended=()
  for name in "$reference" "${contributed[@]}"; do
    t=$(seconds_of "$on" --faster --jobs "$jobs" "$name")
    if [ $mode = one ]; then
      without=$(seconds_of "$on" --faster --spec-only --jobs "$jobs" "$name")
      extra=$(awk -v a="$t" -v b="$without" 'BEGIN { printf "%.2f", a - b }')
      extended+=("$extra")
      printf '  %-28s %6s s, without the extended tests %6s s\n' "$name" "$t" "$without"
    else
      printf '  %-28s %6s s\n' "$name" "$t"
    fi
    [ "$name" = "$reference" ] && reference_time=$t || times+=("$t")
  done
  echo "  load after $(load)"
  echo "  => ${#contributed[@]} contributed candidates $(printf '%s\n' "${times[@]}" | range) s" \
    "per entry, the reference $reference_time s"
  if [ $mode = one ]; then
    echo "  => the extended tests add $(printf '%s\n' "${extended[@]}" | range) s per entry"
  fi
done

if [ $run_full -eq 1 ]; then
  echo
  echo "Full validation of $full, cores $cores ($parallel threads): load before $(load)"
  t=$(seconds_of "$cores" --jobs 0 "$full")
  echo "  => $t s; load after $(load)"
fi
