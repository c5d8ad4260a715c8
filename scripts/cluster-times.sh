#!/usr/bin/env bash
# The cluster commands' cost on this machine: a Faster Validation of every candidate's "a" copy
# through a single-node Slurm started for the purpose (the one the cluster test starts), against
# the same validation run locally with as many threads as the node has processors; both pinned to
# the same cores. Prints the processor, the load, both wall times, the scheduler's overhead per
# task, and whether the merged run log's lines are byte for byte those of the local run.
# Needs root, Slurm and munge (scripts/install-deps.sh installs them).
#
# usage: cluster-times.sh [--cores LIST] [--cli PATH]
#   --cores LIST  the cores, as taskset takes them (default 0-3); the node gets that many CPUs
#   --cli PATH    the strtoint32-cli to run (default build/cli/strtoint32-cli)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cli=$repo/build/cli/strtoint32-cli
cores=0-3
while [ $# -gt 0 ]; do
  case $1 in
    --cores) cores=$2; shift ;;
    --cli) cli=$2; shift ;;
    *) sed -n '/^# usage:/,/^[^#]/p' "$0" | sed -n 's/^# \{0,1\}//p' >&2; exit 2 ;;
  esac
  shift
done
cli=$(realpath "$cli")
cpus=$(taskset -c "$cores" nproc)

source "$repo/tests/cluster/single-node-slurm.sh"
work=$(mktemp -d /tmp/s32-cluster-times.XXXXXX)
chmod 755 "$work"
trap 'slurm_stop; rm -rf "$work"' EXIT
# The daemons, and so every task, on the chosen cores only; a node of that many CPUs.
taskset -c "$cores" bash -c "$(declare -f slurm_start slurm_wait_for); slurm_pids=(); \
  slurm_start '$work/slurm' $cpus; echo \${slurm_pids[*]}" >"$work/pids"
read -ra slurm_pids <"$work/pids"
export SLURM_CONF=$work/slurm/slurm.conf

mapfile -t entries < <("$cli" list | awk -F'\t' '$1 ~ /_a$/ { print $1 }')
"$cli" sysinfo | grep -i '^processor'
echo "cores $cores ($cpus CPUs), ${#entries[@]} entries; load before: $(cut -d' ' -f1-3 /proc/loadavg)"

start=$(date +%s.%N)
"$cli" cluster validate --faster --jobs 1 --results "$work/run" "${entries[@]}" >/dev/null
until compgen -G "$work/run/StrToInt32_*_Validation_*.txt" >/dev/null; do sleep 0.1; done
slurm=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')

start=$(date +%s.%N)
taskset -c "$cores" "$cli" validate --faster --jobs "$cpus" "${entries[@]}" >"$work/local.txt" || true
local=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')

echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'through Slurm (%d tasks, 1 thread each, %d at a time): %.1f s\n' "${#entries[@]}" "$cpus" "$slurm"
printf 'local (%d threads): %.1f s\n' "$cpus" "$local"
awk -v s="$slurm" -v l="$local" -v n="${#entries[@]}" -v c="$cpus" \
  'BEGIN { printf "overhead per task: %.2f s of wall time, %.2f s of a CPU\n", (s - l) / n, (s - l) * c / n }'
log=$(compgen -G "$work/run/StrToInt32_*_Validation_*.txt")
if cmp <(tail -n +3 "$log" | tr -d '\r') <(cat "$work/local.txt"; echo); then
  echo "the merged log's lines are byte for byte the local run's"
else
  echo "the merged log's lines differ from the local run's"
fi
