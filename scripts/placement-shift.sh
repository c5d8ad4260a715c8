#!/usr/bin/env bash
# What moving the candidates' code by 16, 32 and 48 bytes does to their figures: runs
# strtoint32-gbench (every candidate at its address mod 4096 in strtoint32-cli) and its variants
# strtoint32-gbench-shift16, -shift32 and -shift48 (every candidate 16, 32 or 48 bytes further on)
# in turn, ROUNDS times, on the entries that REGEX matches, and prints for each entry and shift
# its address mod 64 and the median over the rounds of each figure, with the range of the totals.
# Pin it to one core (taskset -c N scripts/placement-shift.sh ...). Prints the processor and the
# load before and after.
#
# usage: placement-shift.sh [--rounds N] [--perf-dir DIR] REGEX
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
perf_dir=$repo/build/perf
rounds=3
regex=

usage() {
  sed -n '/^# usage:/,/^[^#]/p' "$0" | sed -n 's/^# \{0,1\}//p' >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case $1 in
    --rounds) [ $# -ge 2 ] || usage; rounds=$2; shift ;;
    --perf-dir) [ $# -ge 2 ] || usage; perf_dir=$2; shift ;;
    -*) usage ;;
    *) [ -z "$regex" ] || usage; regex=$1 ;;
  esac
  shift
done
[ -n "$regex" ] || usage

load() { cut -d' ' -f1-3 /proc/loadavg; }
lines=$(mktemp)
trap 'rm -f "$lines"' EXIT

first=1
echo "cores: $(taskset -pc $$ | sed 's/.*: //'); load before $(load)"
for ((round = 1; round <= rounds; ++round)); do
  for shift_bytes in 0 16 32 48; do
    harness=$perf_dir/strtoint32-gbench
    [ "$shift_bytes" -eq 0 ] || harness=$harness-shift$shift_bytes
    "$harness" --filter "$regex" >"$lines.out"
    if [ $first -eq 1 ]; then
      sed -n 's/^strtoint32-gbench on /processor: /p' "$lines.out"
      first=0
    fi
    # name mod64 mod4096 SubBench1 SubBench2 SubBench3 total ratio, for the measured entries.
    awk -v s="$shift_bytes" 'NF == 8 && $1 ~ /^StrToInt32_/ && $2 ~ /^[0-9]+$/ {
      print $1, s, $2, $4, $5, $6, $7 }' "$lines.out" >>"$lines"
  done
done
rm -f "$lines.out"
echo "load after $(load)"
echo
echo "median of $rounds rounds (totals: lowest to highest)"
printf '%-28s %5s %5s %9s %9s %9s %9s  %s\n' name shift mod64 SubBench1 SubBench2 SubBench3 \
  total "range of totals"
sort -k1,1 -k2,2n "$lines" | awk '
  function median(list, n,   sorted, i, j, t) {
    for (i = 1; i <= n; ++i) sorted[i] = list[i]
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j)
      if (sorted[j] < sorted[i]) { t = sorted[i]; sorted[i] = sorted[j]; sorted[j] = t }
    return n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
  }
  function flush(   k, lo, hi, i) {
    if (n == 0) return
    lo = hi = f[4, 1]
    for (i = 1; i <= n; ++i) { if (f[4, i] < lo) lo = f[4, i]; if (f[4, i] > hi) hi = f[4, i] }
    printf "%-28s %5s %5s", key1, key2, mod64
    for (k = 1; k <= 4; ++k) {
      for (i = 1; i <= n; ++i) column[i] = f[k, i]
      printf " %9.1f", median(column, n)
    }
    printf "  %.1f to %.1f\n", lo, hi
    n = 0
  }
  { if ($1 != key1 || $2 != key2) { flush(); key1 = $1; key2 = $2; mod64 = $3 }
    ++n; for (k = 1; k <= 4; ++k) f[k, n] = $(3 + k) }
  END { flush() }'
