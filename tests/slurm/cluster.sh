#!/usr/bin/env bash
# A one-node Slurm cluster on this machine, for tests: munged on its own key and socket,
# slurmctld and slurmd on their own loopback ports, everything under one folder.
#   cluster.sh start DIR   starts it and waits until the node takes jobs; prints why not and
#                          exits 1 when it cannot start (DIR/env then still lets stop clean up)
#   cluster.sh stop DIR    stops what start started (by the pids it wrote) and removes DIR
# Clients reach it with `. DIR/env` (SLURM_CONF). Needs root (munged --force, slurmd).
set -uo pipefail

command=${1:-}
dir=${2:-}
[ -n "$command" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }

stop() {
  # slurmd before slurmctld (it reports to it), munged last (both authenticate through it).
  for name in slurmd slurmctld munged; do
    local pidfile="$dir/$name.pid" pid
    [ -f "$pidfile" ] || continue
    pid=$(cat "$pidfile" 2>/dev/null)
    [[ "$pid" =~ ^[0-9]+$ ]] || continue
    # A pid file outlives its daemon: the pid must still be that daemon's.
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q "$name" || continue
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
}

case "$command" in
  stop)
    stop
    # Only a folder this script made (it holds the env file) is removed.
    [ -f "$dir/env" ] && rm -rf "$dir"
    exit 0 ;;
  start) ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac

fail() {
  echo "cannot start the Slurm test cluster: $*" >&2
  for log in munged.log slurmctld.log slurmd.log; do
    [ -s "$dir/$log" ] && { echo "--- last lines of $log:" >&2; tail -n 15 "$dir/$log" >&2; }
  done
  exit 1
}

[ "$(id -u)" -eq 0 ] || fail "it needs root (munged --force and slurmd run as root here)"
for tool in munged slurmctld slurmd sinfo sbatch squeue scontrol scancel python3; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs slurm-wlm and munge)"
done

mkdir -p "$dir" || fail "cannot make $dir"
dir=$(cd "$dir" && pwd)
chmod 700 "$dir"
mkdir -p "$dir/state" "$dir/spool" "$dir/tmp"
# The env file first: it marks the folder as ours for stop, whatever happens below.
printf 'export SLURM_CONF=%q\n' "$dir/slurm.conf" >"$dir/env"

# Our own key: nothing is shared with a munged the machine may run.
dd if=/dev/urandom of="$dir/munge.key" bs=1024 count=1 status=none || fail "cannot write the munge key"
chmod 400 "$dir/munge.key"
munged --force --key-file="$dir/munge.key" --socket="$dir/munge.socket" --pid-file="$dir/munged.pid" \
  --log-file="$dir/munged.log" --seed-file="$dir/munged.seed" 2>>"$dir/munged.log" ||
  fail "munged did not start"

# Two free loopback ports (the kernel picks them; they stay free for the moment it takes).
read -r ctld_port slurmd_port < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])') || fail "no free ports"

host=$(hostname -s)
# The node as slurmd sees the machine, so that its CPU count matches on any machine.
node=$(slurmd -C | head -n 1 | sed -e "s/^NodeName=[^ ]*//")
[ -n "$node" ] || fail "slurmd -C printed no node line"

cat >"$dir/slurm.conf" <<CONF
ClusterName=citygametest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$dir/munge.socket
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
TmpFS=$dir/tmp
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
SwitchType=switch/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
ReturnToService=2
KillWait=2
MinJobAge=600
MaxArraySize=100001
MaxJobCount=200000
NodeName=$host NodeAddr=127.0.0.1 $node State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF

export SLURM_CONF="$dir/slurm.conf"
slurmctld -i >>"$dir/slurmctld.log" 2>&1 || fail "slurmctld did not start"
slurmd >>"$dir/slurmd.log" 2>&1 || fail "slurmd did not start"

# Ready when the node is idle in the partition (slurmd registered with slurmctld).
for _ in $(seq 300); do
  state=$(sinfo -h -n "$host" -o %T 2>/dev/null)
  [ "$state" = idle ] && exit 0
  sleep 0.1
done
fail "the node did not become idle in 30 s (state: ${state:-unknown})"
