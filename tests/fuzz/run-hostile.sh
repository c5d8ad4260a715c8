#!/usr/bin/env bash
# Runs the fuzzer once with each hostile candidate beside the real entries and shows, per kind,
# how long the search took and what it reported.
#   tests/fuzz/run-hostile.sh BUILD_DIR [--bare] [KEY...]
# BUILD_DIR is a clang build that holds fuzz_hostile_candidates
#   (cmake --build BUILD_DIR --target fuzz_hostile_candidates).
# --bare starts from an empty corpus without seeds or dictionary: coverage guidance only.
# Without KEYs, every hostile candidate in turn; each search stops after 600 s.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
target=$(cd "$1" && pwd)/tests/fuzz/fuzz_hostile_candidates
shift
inputs=(-dict="$here/candidates.dict" -seed_inputs="$(ls -d "$here"/seeds/* | paste -sd,)")
if [[ ${1:-} == --bare ]]; then
  inputs=()
  shift
fi
keys=("$@")
if [[ ${#keys[@]} -eq 0 ]]; then
  keys=($( (S32_FUZZ_HOSTILE= "$target" 2>&1 || true) | awk 'NR > 1 {print $1}'))
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '%-7s %9s  %s\n' kind seconds finding
for key in "${keys[@]}"; do
  start=$(date +%s%N)
  S32_FUZZ_HOSTILE=$key "$target" -seed=1 -max_total_time=600 "${inputs[@]}" >log 2>&1 || true
  tenths=$((($(date +%s%N) - start) / 100000000))
  finding=$(grep -m1 '^FINDING: ' log || grep -m1 -E 'ERROR|DEADLY|Done' log || echo "nothing")
  printf '%-7s %7d.%d  %s\n' "$key" $((tenths / 10)) $((tenths % 10)) "$finding"
done
