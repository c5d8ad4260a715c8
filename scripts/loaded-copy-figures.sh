#!/usr/bin/env bash
# A loaded copy of a built-in candidate against the built-in entry: GAV Pas 24 compiled from the
# same source into a candidate library (the tests' fixture), measured beside the built-in entry in
# one precise run with the built-in as the baseline, until every interval is within PERCENT or
# for at most SECONDS. The copy's verdict says whether the two differ beyond the run's interval.
# The same code at another address can be a few percent faster or slower on a processor whose
# predictors and caches are indexed by address, so a difference here belongs to where the code
# lies, not to its being loaded.
# Prints the processor and the load before and after. Pin it: taskset -c N scripts/...
#
# usage: loaded-copy-figures.sh [--until PERCENT] [--max-time SECONDS]
#   S32_COPY=LIBRARY names another build of the copy (one linked to another address, say).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cli=$repo/build/cli/strtoint32-cli
copy=${S32_COPY:-$repo/build/tests/sdk/libs32_fixture_gav_pas_copy.so}
until=0.5
max_time=60

usage() {
  sed -n '/^# usage:/,/^[^#]/p' "$0" | sed -n 's/^# \{0,1\}//p' >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case $1 in
    --until) [ $# -ge 2 ] || usage; until=$2; shift ;;
    --max-time) [ $# -ge 2 ] || usage; max_time=$2; shift ;;
    *) usage ;;
  esac
  shift
done
[ -f "$copy" ] || { echo "no $copy: build the tests first (scripts/build.sh)" >&2; exit 1; }

"$cli" sysinfo | sed -n 1p
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$cli" --load "$copy" benchmark --precise --baseline StrToInt32_GAV_Pas_24_a --until "$until" \
  --max-time "$max_time" StrToInt32_GAV_Pas_24_a StrToInt32_GAVCOPY_Pas_24_a
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
