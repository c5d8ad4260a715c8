#!/usr/bin/env bash
# What validation's checks cost, as the README states it, for one build or several side by side
# (each part runs for every build in turn, on the same core, before the next part), measured
# with the build's own strtoint32-perf and strtoint32-validationcost on the calling core (pin it:
# taskset -c N scripts/check-costs.sh):
#   - the checked call against the bare loop on the same texts in batches of validation's size
#     (CheckedBatch: the fastest of alternated runs of each, their ratio), per candidate;
#   - Faster Validation (the extended tests included) of every "a" copy and the reference on one
#     thread, in CPU seconds, and the fastest of them;
#   - the full validation of one entry on one thread against the bare conversions of the same
#     texts in CPU time (strtoint32-validationcost --full --jobs 1); about 250 CPU-seconds a build.
# Prints the processor and the load before and after each part.
#
# usage: check-costs.sh [--build DIR]... [--full NAME] [--no-full]
#   --build DIR   a build folder (default: build/ of this checkout); give it again for more
#   --full NAME   the entry whose full validation is measured (default StrToInt32_NEB_IA32_7_a)
#   --no-full     leave the full validation out
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
builds=()
full=StrToInt32_NEB_IA32_7_a
run_full=1

usage() {
  sed -n '/^# usage:/,/^[^#]/p' "$0" | sed -n 's/^# \{0,1\}//p' >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case $1 in
    --build) [ $# -ge 2 ] || usage; builds+=("$(cd "$2" && pwd)"); shift ;;
    --full) [ $# -ge 2 ] || usage; full=$2; shift ;;
    --no-full) run_full=0 ;;
    *) usage ;;
  esac
  shift
done
[ ${#builds[@]} -gt 0 ] || builds=("$repo/build")
command -v jq >/dev/null || { echo "check-costs.sh: needs jq (scripts/install-deps.sh)" >&2; exit 2; }
for build in "${builds[@]}"; do
  for program in perf/strtoint32-perf perf/strtoint32-validationcost cli/strtoint32-cli; do
    [ -x "$build/$program" ] || { echo "check-costs.sh: no $program in $build" >&2; exit 2; }
  done
done

load() { cut -d' ' -f1-3 /proc/loadavg; }
json=$(mktemp)
trap 'rm -f "$json"' EXIT
cli=${builds[0]}/cli/strtoint32-cli
reference=StrToInt32_RTL_Pas_1_a
mapfile -t entries < <("$cli" list | cut -f1 | grep '_a$')

echo "processor: $("$cli" sysinfo | sed -n 's/^Processor: //p')"
echo "cores: $(taskset -pc $$ | sed 's/.*: //')"

echo
echo "checked call / bare loop, test 31's texts in batches of validation's size (CheckedBatch):"
for build in "${builds[@]}"; do
  echo " $build: load before $(load)"
  "$build/perf/strtoint32-perf" --benchmark_filter='^CheckedBatch/' --benchmark_format=json \
    >"$json" 2>/dev/null
  jq -r '.benchmarks[] | "  \(.run_name | split("/")[1])\t\(.ratio * 1000 | round / 1000)" +
    "\t(bare \(.bare_ns * 100 | round / 100) ns, checked \(.checked_ns * 100 | round / 100) ns)"' \
    "$json" | tee "$json.ratios"
  sort -t$'\t' -k2 -g "$json.ratios" |
    awk -F'\t' 'NR == 1 { lo = $2 } { hi = $2 } END { printf "  => %s to %s\n", lo, hi }'
  rm -f "$json.ratios"
done

echo
echo "Faster Validation on one thread, CPU seconds (strtoint32-validationcost --checked-only):"
for build in "${builds[@]}"; do
  echo " $build: load before $(load)"
  "$build/perf/strtoint32-validationcost" --jobs 1 --checked-only "${entries[@]}" |
    awk 'NR > 1 { print "  " $1 "\t" $2 }' | tee "$json.times"
  grep -v "$reference" "$json.times" | sort -t$'\t' -k2 -g |
    awk -F'\t' 'NR == 1 { name = $1; sub(/^ +/, "", name); lo = $2 } { hi = $2 }
      END { printf "  => contributed %s to %s s, the fastest %s\n", lo, hi, name }'
  rm -f "$json.times"
done

if [ $run_full -eq 1 ]; then
  echo
  echo "full validation of $full on one thread against its bare conversions, CPU seconds:"
  for build in "${builds[@]}"; do
    echo " $build: load before $(load)"
    "$build/perf/strtoint32-validationcost" --full --jobs 1 "$full" | sed 's/^/  /'
  done
fi
echo
echo "load after $(load)"
