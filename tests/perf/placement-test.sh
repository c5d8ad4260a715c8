#!/bin/sh
# Every candidate's code in HARNESS lies at its address mod 4096 in CLI, plus SHIFT bytes.
#   placement-test.sh CLI HARNESS SHIFT
set -eu
cli=$1
harness=$2
shift_bytes=$3

symbols() {
  nm --defined-only "$1" | awk '$3 ~ /^(StrToInt32_.*_[a-d]|ReferenceStrToInt32)$/ { print $3, $1 }' |
    sort
}
symbols "$cli" >cli.sym
symbols "$harness" >harness.sym
checked=0
while read -r name address; do
  there=$(awk -v s="$name" '$1 == s { print $2 }' harness.sym)
  if [ -z "$there" ]; then
    echo "$name is not in $harness"
    exit 1
  fi
  want=$(((0x$address + shift_bytes) % 4096))
  got=$((0x$there % 4096))
  if [ "$want" -ne "$got" ]; then
    echo "$name: $got mod 4096 in $harness, $want expected"
    exit 1
  fi
  checked=$((checked + 1))
done <cli.sym
# The reference and the 88 placement copies, at least.
if [ "$checked" -lt 89 ]; then
  echo "only $checked candidates found"
  exit 1
fi
echo "$checked candidates placed"
