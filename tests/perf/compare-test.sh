#!/bin/sh
# strtoint32-gbench --compare against a result file, and against files it must refuse; --rounds.
# What the harness measures on a shared machine is not asserted: only what it compares and how it
# reports it.
#   compare-test.sh HARNESS
set -eu
harness=$1
fast=StrToInt32_NEB_IA32_7_a

cat >result.json <<JSON
{"context": {"program": "strtoint32-cli", "mode": "standard", "processor": "Recorded CPU"},
 "results": [
  {"name": "$fast", "placement": "4", "failed": false, "subbench1": 21, "subbench2": 14,
   "subbench3": 13, "total": 48, "address_mod_64": 0, "address_mod_4096": 4095, "detail": null},
  {"name": "StrToInt32_GAV_Pas_24_a", "placement": "4", "failed": true, "subbench1": null,
   "subbench2": null, "subbench3": null, "total": null, "detail": "wrong"},
  {"name": "StrToInt32_RTL_Pas_1_a", "placement": "0", "failed": false, "subbench1": 47,
   "subbench2": 41, "subbench3": 60, "total": 148, "detail": null}]}
JSON
"$harness" --runs 1 --compare result.json >out.txt
cat out.txt
fail() {
  echo "FAILED: $1"
  exit 1
}
grep -q "^compared with result.json: standard mode, on Recorded CPU$" out.txt || fail "heading"
grep -Eq "^Spearman rank correlation of the totals over 2 entries: -?1\.000$" out.txt ||
  fail "rank"
grep -Eq "^largest disagreement: ($fast|StrToInt32_RTL_Pas_1_a) " out.txt || fail "disagreement"
# The file's address mod 4096 cannot be a 16-byte aligned copy's: it differs.
grep -q "^$fast .* % differs$" out.txt || fail "placement"
# Only the file's entries with figures are measured.
if grep -q "GAV_Pas_24" out.txt; then fail "a failed entry was measured"; fi

# Rounds: the medians, with each entry's spread between them.
"$harness" --runs 1 --rounds 2 --filter "$fast\$" >rounds.txt
grep -q "^median of 2 rounds; " rounds.txt || fail "rounds heading"
grep -Eq "^$fast( +[0-9.]+){7} +[0-9.]+ %$" rounds.txt || fail "rounds line"

echo '{"results": [' >broken.json
status=0
"$harness" --compare broken.json >/dev/null 2>err.txt || status=$?
[ "$status" -eq 5 ] || fail "broken file: exit $status"
grep -q "^strtoint32-gbench: " err.txt || fail "broken file: message"
status=0
"$harness" --runs 0 >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "--runs 0: exit $status"
echo passed
