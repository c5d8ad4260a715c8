#!/usr/bin/env bash
# The cluster commands on a real single-node Slurm started by this test: a Faster Validation of
# six entries with a failing one in the middle, against a local run of the same entries; a
# benchmark of three; a task cancelled while it runs; a drained node with tasks pending.
# Usage: test-single-node-slurm.sh STRTOINT32-CLI FAULTY-LIBRARY. Exit code 77 (skipped) without
# Slurm, munge or root.
set -euo pipefail
cli=$1
library=$2
for program in munged slurmctld slurmd sbatch squeue scontrol scancel sinfo jq; do
  command -v "$program" >/dev/null || { echo "skipped: no $program"; exit 77; }
done
[ "$(id -u)" -eq 0 ] || { echo "skipped: the daemons need root"; exit 77; }

here=$(cd "$(dirname "$0")" && pwd)
source "$here/single-node-slurm.sh"
work=$(mktemp -d /tmp/s32-slurm-test.XXXXXX)
chmod 755 "$work"
trap 'slurm_stop; rm -rf "$work"' EXIT
slurm_start "$work/slurm"
node=$(hostname -s)

fail() {
  echo "FAILED: $*" >&2
  for log in "$work"/*/logs/*.out; do [ -f "$log" ] && { echo "== $log" >&2; cat "$log" >&2; }; done
  exit 1
}

# Waits until the run in the folder has a merged file matching the pattern and none of its jobs
# is queued any more (a merge job may have submitted more), at most 180 s.
wait_for_merge() {
  local pattern=$1 folder jobs
  folder=$(dirname "$pattern")
  for _ in $(seq 900); do
    jobs=$(sed -n 's/^\(submission\|merge_job\)\t\([0-9]*\).*/\2/p' "$folder/cluster.plan" | paste -sd,)
    if compgen -G "$pattern" >/dev/null && [ -z "$(squeue -h -j "$jobs" 2>/dev/null)" ]; then
      return 0
    fi
    sleep 0.2
  done
  fail "no merged result $pattern"
}

# The validation lines of a results document.
lines_of() { jq -r '.results[] | "\(.name)\t\(.placement)\t\(.verdict)"' "$1"; }

cluster() { "$cli" --load "$library" cluster "$@"; }

# --- a Faster Validation of six entries, the faulty one in the middle, and the same run local
entries=(StrToInt32_GAV_Pas_24_a StrToInt32_GAV_Pas_25_a StrToInt32_GAV_Pas_26_a
         StrToInt32_FAULTY_Pas_1_a StrToInt32_GAV_Pas_24_b StrToInt32_GAV_Pas_25_b)
cluster validate --faster --jobs 1 --results "$work/validation" --sbatch "--time=10 --comment='s32 test'" \
  "${entries[@]}" >"$work/submitted.txt"
grep -q "^submitted 6 tasks as job" "$work/submitted.txt" || fail "submission: $(cat "$work/submitted.txt")"
"$cli" --load "$library" validate --faster --jobs 1 --format json "${entries[@]}" \
  >"$work/local.json" 2>/dev/null || true
wait_for_merge "$work/validation/StrToInt32_*_Validation_*.txt"
log=$(compgen -G "$work/validation/StrToInt32_*_Validation_*.txt")
merged_json=${log%.txt}.json
diff <(jq -S .results "$work/local.json") <(jq -S .results "$merged_json") ||
  fail "the merged results differ from the local run's"
# The block: header, system line, the local run's lines, an empty line; CR LF after every line.
[ "$(grep -c $'\r$' "$log")" -eq "$(wc -l <"$log")" ] || fail "a line of the log without CR LF"
tr -d '\r' <"$log" >"$work/block.txt"
sed -n 1p "$work/block.txt" | grep -q '^\[.*\] Running "strtoint32-cli" validation version ' ||
  fail "header line: $(sed -n 1p "$work/block.txt")"
sed -n 2p "$work/block.txt" | grep -q '^OS: ".*". CPU :".* / .*".$' || fail "system line"
diff <(lines_of "$work/local.json"; echo) <(sed -n '3,$p' "$work/block.txt") ||
  fail "the log's lines differ from the local run's"
grep -q $'^StrToInt32_FAULTY_Pas_1_a\t.\tFailed$' "$work/block.txt" || fail "the faulty entry passed"
# The tasks after the failing entry ran again, as a second array, from where it left the generator.
grep -q $'^submission\t[0-9]*\t4,5$' "$work/validation/cluster.plan" ||
  fail "the tasks after the failing entry were not submitted again"
grep -q "tasks 4 to 5 submitted again from the random generator's state" \
  "$work"/validation/logs/merge-*.out || fail "the first merge job did not say why"
"$cli" report "$merged_json" >/dev/null || fail "report does not read the merged document"

# --- a benchmark of three entries in the precise mode, on two kinds of node that are the same
# node here: the nodes with a feature, and the partition. One log of the target gets both blocks,
# and each kind its document.
cluster benchmark --partition main --constraint s32node --results "$work/benchmark" \
  StrToInt32_GAV_Pas_24_a StrToInt32_GAV_Pas_25_a StrToInt32_GAV_Pas_26_a >/dev/null
wait_for_merge "$work/benchmark/StrToInt32_*_Benchmark_*.txt"
bench_log=$(compgen -G "$work/benchmark/StrToInt32_*_Benchmark_*.txt")
for entry in StrToInt32_GAV_Pas_24_a StrToInt32_GAV_Pas_25_a StrToInt32_GAV_Pas_26_a; do
  [ "$(grep -c "^$entry"$'\t.\t[0-9.]*+-' "$bench_log")" -eq 2 ] ||
    fail "not two precise benchmark lines of $entry: $(cat "$bench_log")"
done
[ "$(grep -c '^Machine noise' "$bench_log")" -eq 2 ] || fail "no noise line after each block"
for document in "${bench_log%.txt}.json" "${bench_log%.txt}_main.json"; do
  jq -e '(.results | length) == 3 and .context.mode == "precise"' "$document" >/dev/null ||
    fail "benchmark document $document"
done
"$cli" report "$bench_log" "${bench_log%.txt}.json" >/dev/null || fail "report of the benchmark"

# --- a task cancelled while it runs: its entry fails with the reason, the other is merged
cluster validate --faster --spec-only --jobs 1 --call-timeout 0 --results "$work/cancel" \
  StrToInt32_GAV_Pas_24_a StrToInt32_FAULTY_Pas_2_a >/dev/null
job=$(sed -n 's/^submission\t\([0-9]*\)\t.*/\1/p' "$work/cancel/cluster.plan")
task_running() { squeue -h -r -j "$job" -o '%K %T' | grep -q '^1 RUNNING'; }
other_done() { [ -f "$work/cancel/tasks/task-0.txt" ]; }
slurm_wait_for 120 sh -c "$(declare -f task_running other_done); job=$job work=$work; task_running && other_done" ||
  fail "the slow task did not run alongside the other"
scancel "${job}_1"
wait_for_merge "$work/cancel/StrToInt32_*_Validation_*.txt"
cancel_json=$(compgen -G "$work/cancel/StrToInt32_*_Validation_*.json")
jq -e '.results[1] | .name == "StrToInt32_FAULTY_Pas_2_a" and .verdict == "Failed"
       and (.detail | test("CANCELLED"))' "$cancel_json" >/dev/null ||
  fail "the cancelled entry: $(jq -c '.results[1]' "$cancel_json")"
jq -e '.results[0].verdict == "Passed"' "$cancel_json" >/dev/null ||
  fail "the other entry was not merged"
echo "cancelled: $(jq -r '.results[1].detail' "$cancel_json")"

# --- a drained node with tasks pending: status says so; a task cancelled while it waits is
# submitted again (--retries) once the node is back; cluster cancel ends a whole run. Entries that
# fail at once keep it cheap.
scontrol update nodename="$node" state=drain reason="s32 maintenance"
cluster validate --faster --jobs 1 --retries 1 --results "$work/drain" StrToInt32_FAULTY_Pas_3_a \
  StrToInt32_FAULTY_Pas_1_a >/dev/null
cluster validate --faster --jobs 1 --results "$work/cancelled" StrToInt32_FAULTY_Pas_3_a >/dev/null
sleep 2
"$cli" cluster status "$work/drain" >"$work/status.txt"
cat "$work/status.txt"
grep -q '^tasks: 2, done 0, running 0, pending 2, failed 0$' "$work/status.txt" ||
  fail "status: $(cat "$work/status.txt")"
grep -q "^task 0 (StrToInt32_FAULTY_Pas_3_a): pending (" "$work/status.txt" || fail "pending task"
grep -q "^node $node: drained (s32 maintenance)$" "$work/status.txt" ||
  fail "status names no drained node: $(cat "$work/status.txt")"
"$cli" cluster cancel "$work/cancelled" >/dev/null
cancelled_job=$(sed -n 's/^submission\t\([0-9]*\)\t.*/\1/p' "$work/cancelled/cluster.plan")
slurm_wait_for 20 sh -c "! squeue -h -j $cancelled_job 2>/dev/null | grep -q ." ||
  fail "cancel left jobs queued"
drain_job=$(sed -n 's/^submission\t\([0-9]*\)\t.*/\1/p' "$work/drain/cluster.plan")
scancel "${drain_job}_1"
scontrol update nodename="$node" state=resume
wait_for_merge "$work/drain/StrToInt32_*_Validation_*.json"
grep -q $'^submission\t[0-9]*\t1$' "$work/drain/cluster.plan" &&
  grep -q '^strtoint32-cli: 1 task without a result submitted again' "$work"/drain/logs/merge-*.out ||
  fail "the task was not retried"
# The retried task validated its entry: it failed a test, not for want of a result.
jq -e '[.results[].failing_test] == [1, 3]' "$(compgen -G "$work/drain/StrToInt32_*_Validation_*.json")" \
  >/dev/null || fail "the retried run: $(cat "$work"/drain/StrToInt32_*_Validation_*.json)"
[ -z "$(compgen -G "$work/cancelled/StrToInt32_*" || true)" ] || fail "a cancelled run merged"
echo "passed"
