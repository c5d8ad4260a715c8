#!/usr/bin/env bash
# What validation's way of calling a candidate costs, as the README states it, measured with
# strtoint32-perf on the calling core (pin it: taskset -c N scripts/call-costs.sh):
#   - the checked call itself: test 31's texts in batches of validation's size through the checked
#     call over the bare loop on the same texts in the same order, both timed back to back in
#     every iteration (CheckedBatch, the fastest run of each), for the candidates that
#     strtoint32-perf calls there;
#   - the exhaustive loop: a slice of the hexadecimal exhaustion (test 31) as validation runs it,
#     over a bare loop calling the candidate on the same texts, for each candidate's "a" copy
#     (Test31Slice over BareHexLoop, the fastest of REPS repetitions of each);
#   - a rejection thrown and caught over one that returns through the checked call without
#     unwinding (Rejection, the fastest run of each);
#   - the engine: the validation engine on one thread over a part of test 31, per text, over a
#     bare loop on the same texts (EngineHex .../threads:1, per_thread_vs_bare; below 1 when the
#     engine is slower).
# Prints the processor and the load before and after.
#
# Takes about three minutes.
#
# usage: call-costs.sh [--reps N] [--perf PATH]
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
perf=$repo/build/perf/strtoint32-perf
cli=$repo/build/cli/strtoint32-cli
reps=3

usage() {
  sed -n '/^# usage:/,/^[^#]/p' "$0" | sed -n 's/^# \{0,1\}//p' >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case $1 in
    --reps) [ $# -ge 2 ] || usage; reps=$2; shift ;;
    --perf) [ $# -ge 2 ] || usage; perf=$2; shift ;;
    *) usage ;;
  esac
  shift
done
command -v jq >/dev/null || { echo "call-costs.sh: needs jq (scripts/install-deps.sh)" >&2; exit 2; }

load() { cut -d' ' -f1-3 /proc/loadavg; }
json=$(mktemp)
trap 'rm -f "$json"' EXIT

echo "processor: $("$cli" sysinfo | sed -n 's/^Processor: //p')"
echo "cores: $(taskset -pc $$ | sed 's/.*: //'); load before $(load)"

# Per "a" copy, the fastest repetition of benchmark $1 over that of $2, and their range.
ratios() {
  jq -r --arg over "$1" --arg under "$2" '
    [.benchmarks[] | select(.aggregate_name == "min")
     | {kind: (.run_name | split("/")[0]), name: (.run_name | split("/")[1]), time: .real_time}]
    | group_by(.name)[]
    | (map(select(.kind == $over))[0].time / map(select(.kind == $under))[0].time) as $ratio
    | "  \(.[0].name)\t\($ratio * 1000 | round / 1000)"' "$json" | tee "$json.ratios"
  sort -t$'\t' -k2 -g "$json.ratios" |
    awk -F'\t' 'NR == 1 { lo = $2 } { hi = $2 } END { printf "  => %s to %s\n", lo, hi }'
  rm -f "$json.ratios"
}

# The ratio counter of every benchmark of the run in $json, and their range.
paired() {
  jq -r '.benchmarks[] | "  \(.run_name | split("/")[1])\t\(.ratio * 1000 | round / 1000)"' \
    "$json" | tee "$json.ratios"
  sort -t$'\t' -k2 -g "$json.ratios" |
    awk -F'\t' 'NR == 1 { lo = $2 } { hi = $2 } END { printf "  => %s to %s\n", lo, hi }'
  rm -f "$json.ratios"
}

"$perf" --benchmark_filter='^CheckedBatch/' --benchmark_format=json >"$json" 2>/dev/null
echo
echo "checked call / bare loop, batches of test 31's texts (CheckedBatch, fastest of each):"
paired

"$perf" --benchmark_filter='^(Test31Slice|BareHexLoop)/' --benchmark_repetitions="$reps" \
  --benchmark_format=json >"$json" 2>/dev/null
echo
echo "validation's exhaustive loop / bare loop, test 31 slice (fastest of $reps):"
ratios Test31Slice BareHexLoop

"$perf" --benchmark_filter='^Rejection/' --benchmark_format=json >"$json" 2>/dev/null
echo
echo "rejection thrown and caught / returned through the checked call (Rejection, fastest):"
paired

"$perf" --benchmark_filter='^EngineHex/[^/]*/threads:1/' --benchmark_format=json >"$json" 2>/dev/null
echo
echo "validation engine on one thread / bare loop, per text (EngineHex, median of 3):"
jq -r '.benchmarks[] | "  \(.run_name | split("/")[1])\t\(.per_thread_vs_bare * 1000 | round / 1000)"' \
  "$json"
echo
echo "load after $(load)"
