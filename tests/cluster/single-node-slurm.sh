# A single-node Slurm of its own, for the cluster tests (sourced): a munge key and a slurm.conf
# generated in a temporary folder, munged, slurmctld and slurmd started in the foreground under
# PIDs this shell knows, and stopped again by slurm_stop, which the caller's EXIT trap runs.
#
# slurm_start FOLDER [CPUS]   CPUS: the node's size (default: the machine's, from slurmd -C); the
#                             node has the feature "s32node", its partition is "main"
# slurm_stop
# Clients find the controller through SLURM_CONF, exported by slurm_start.

slurm_pids=()

slurm_stop() {
  local pid
  for pid in "${slurm_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${slurm_pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  slurm_pids=()
}

# Waits until `command` succeeds, at most `seconds`.
slurm_wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}

slurm_start() {
  local folder=$1
  local node size cpus memory port
  mkdir -p "$folder"/{munge,state,spool,log}
  chmod 711 "$folder/munge"
  node=$(hostname -s)
  size=$(slurmd -C | head -1)
  cpus=${2:-$(sed -n 's/.*CPUs=\([0-9]*\).*/\1/p' <<<"$size")}
  memory=$(sed -n 's/.*RealMemory=\([0-9]*\).*/\1/p' <<<"$size")
  # Ports of its own, so that another Slurm on the machine is left alone.
  port=$((20000 + ($$ % 20000)))

  dd if=/dev/urandom of="$folder/munge/munge.key" bs=1024 count=1 status=none
  chmod 400 "$folder/munge/munge.key"
  munged --foreground --force --key-file="$folder/munge/munge.key" \
    --socket="$folder/munge/munge.socket" --pid-file="$folder/munge/munged.pid" \
    --log-file="$folder/log/munged.log" --seed-file="$folder/munge/munged.seed" \
    >"$folder/log/munged.out" 2>&1 &
  slurm_pids+=($!)

  if [ -z "${2:-}" ]; then
    node_size="$(sed 's/^NodeName=[^ ]* //; s/ UpTime=.*//' <<<"$size")"
  else
    node_size="CPUs=$cpus RealMemory=$memory"
  fi
  cat >"$folder/slurm.conf" <<CONF
ClusterName=s32test
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$folder/munge/munge.socket
CredType=cred/munge
StateSaveLocation=$folder/state
SlurmdSpoolDir=$folder/spool
SlurmctldPidFile=$folder/slurmctld.pid
SlurmdPidFile=$folder/slurmd.pid
SlurmctldLogFile=$folder/log/slurmctld.log
SlurmdLogFile=$folder/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
MailProg=/bin/true
ReturnToService=2
SlurmctldTimeout=30
SlurmdTimeout=30
MinJobAge=600
SchedulerParameters=sched_interval=1
NodeName=$node NodeAddr=127.0.0.1 $node_size Feature=s32node State=UNKNOWN
PartitionName=main Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF="$folder/slurm.conf"
  slurm_wait_for 10 test -S "$folder/munge/munge.socket" || { echo "munged did not start" >&2; return 1; }
  slurmctld -D -i -f "$SLURM_CONF" >"$folder/log/slurmctld.out" 2>&1 &
  slurm_pids+=($!)
  slurm_wait_for 20 scontrol ping || { echo "slurmctld did not start" >&2; cat "$folder/log/slurmctld.log" >&2; return 1; }
  slurmd -D -f "$SLURM_CONF" >"$folder/log/slurmd.out" 2>&1 &
  slurm_pids+=($!)
  slurm_wait_for 30 sh -c "sinfo -h -N -o %T | grep -q '^idle'" ||
    { echo "slurmd did not come up" >&2; cat "$folder/log/slurmd.log" >&2; return 1; }
}
