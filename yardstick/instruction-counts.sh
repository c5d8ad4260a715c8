#!/usr/bin/env bash
# Instructions and conditional branches per call of each named entry over each benchmark set,
# for the whole set and for its texts of each length, counted by valgrind's callgrind inside the
# entry's routine only (--toggle-collect), one call per text through `strtoint32-cli convert`.
# The counts do not depend on the processor or the load; they show where a design spends its
# instructions and its data-dependent branches, which the precise figures then weigh.
#
# usage: yardstick/instruction-counts.sh [--build DIR] [--lengths] NAME[:SYMBOL]...
#   --build DIR  the build folder (build)
#   --lengths    also one line per text length of each set
#   SYMBOL       the routine's symbol where it is not the entry's name (a C++ design's own name,
#                for instance _ZL4SimdPKcm)
# Prints "NAME<TAB>SET<TAB>LENGTH<TAB>TEXTS<TAB>INSTRUCTIONS<TAB>BRANCHES" (per call; LENGTH
# "all" for the whole set).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
lengths=0
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --lengths) lengths=1; shift ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--build DIR] [--lengths] NAME..." >&2; exit 2; }
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 2; }
cli=$build/cli/strtoint32-cli
library=$build/yardstick/libstrtoint32_yardstick.so
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# count NAME SYMBOL SET LENGTH: one line for the texts of the set in $work/texts.
count() {
  local name=$1 symbol=$2 set=$3 len=$4 texts
  texts=$(wc -l < "$work/texts")
  [ "$texts" -gt 0 ] || return 0
  valgrind --tool=callgrind --demangle=no --branch-sim=yes --toggle-collect="$symbol" \
    --callgrind-out-file="$work/out" "$cli" --load "$library" convert --in-process \
    --candidate "$name" < "$work/texts" > /dev/null 2> "$work/log"
  awk -v name="$name" -v set="$set" -v len="$len" -v texts="$texts" \
    '/^summary:/ { printf "%s\t%s\t%s\t%d\t%.1f\t%.1f\n", name, set, len, texts, $2 / texts, $3 / texts }' \
    "$work/out"
}

for argument in "$@"; do
  name=${argument%%:*}
  symbol=${argument#*:}
  for set in 1 2 3; do
    "$cli" sets "$set" > "$work/set"
    cp "$work/set" "$work/texts"
    count "$name" "$symbol" "$set" all
    if [ "$lengths" -eq 1 ]; then
      for length in $(awk '{ print length($0) }' "$work/set" | sort -n | uniq); do
        awk -v n="$length" 'length($0) == n' "$work/set" > "$work/texts"
        count "$name" "$symbol" "$set" "$length"
      done
    fi
  done
done
