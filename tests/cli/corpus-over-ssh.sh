#!/usr/bin/env bash
# A corpus counted in parts on two hosts by GNU parallel over ssh, then
# merged: the merged figures must be those of one run over every file.
#
# The two hosts are made here, on this machine: an sshd of the test's own on
# 127.0.0.2 and one on 127.0.0.3, each on a free high port, with a host key
# and a user key made for the run, a configuration that takes that key only
# (no passwords), and a client that trusts those host keys only. Each sshd
# runs in the foreground (-D) and is killed at the end; everything lives in
# a folder under TMPDIR, removed at the end.
#
# Usage: corpus-over-ssh.sh TOLVANE-STATS
# Exit status 77 (a skip, with the reason) when ssh, sshd or GNU parallel is
# missing or sshd cannot be started here.
set -euo pipefail

stats=$(realpath "$1")
skip() {
  echo "SKIPPED: $*" >&2
  exit 77
}

sshd=$(command -v sshd || true)
[ -n "$sshd" ] || sshd=/usr/sbin/sshd
[ -x "$sshd" ] || skip "no sshd (Debian's openssh-server; scripts/setup installs it)"
for tool in ssh ssh-keygen parallel python3; do
  command -v "$tool" >/dev/null || skip "no $tool (scripts/setup installs it)"
done
parallel --version 2>/dev/null | grep -q 'GNU parallel' || skip "parallel is not GNU parallel"

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-ssh.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

user=$(id -un)
ssh-keygen -q -t ed25519 -N '' -C tolvane-test-host -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -C tolvane-test-user -f "$work/user_key"
# The user key may log in from the loopback addresses only, with no
# forwarding of any kind.
echo "from=\"127.0.0.0/8\",restrict $(cat "$work/user_key.pub")" >"$work/authorized_keys"
chmod 600 "$work/authorized_keys" "$work/host_key" "$work/user_key"

# sshd run by root keeps its unprivileged children in /run/sshd, which a
# system without the service running may lack: then it runs in a mount
# namespace of its own, where a folder of ours stands in for /run.
wrap=()
if [ "$(id -u)" -eq 0 ] && [ ! -d /run/sshd ]; then
  command -v unshare >/dev/null || skip "sshd as root needs /run/sshd, and there is no unshare"
  mkdir -p "$work/run/sshd"
  chmod 755 "$work/run" "$work/run/sshd"
  unshare --mount --propagation private true 2>/dev/null ||
    skip "sshd as root needs /run/sshd, and no mount namespace can be made here"
  wrap=(unshare --mount --propagation private sh -c 'mount --bind "$0" /run && exec "$@"'
        "$work/run")
fi

# A free port on an address: asked of the system, then given back to sshd.
free_port() {
  python3 -c 'import socket, sys
s = socket.socket()
s.bind((sys.argv[1], 0))
print(s.getsockname()[1])' "$1"
}

# Starts one sshd on address:port; waits until it answers (up to a minute,
# for a loaded machine).
start_sshd() {
  local address=$1 port=$2 name=$3
  cat >"$work/$name.conf" <<EOF
ListenAddress $address:$port
HostKey $work/host_key
PidFile none
AuthorizedKeysFile $work/authorized_keys
AuthenticationMethods publickey
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitEmptyPasswords no
PermitRootLogin prohibit-password
AllowUsers $user
UsePAM no
StrictModes no
PrintMotd no
AllowTcpForwarding no
X11Forwarding no
LogLevel ERROR
EOF
  "${wrap[@]}" "$sshd" -D -e -f "$work/$name.conf" 2>"$work/$name.log" &
  pids+=($!)
  for _ in $(seq 1 600); do
    if ! kill -0 "${pids[-1]}" 2>/dev/null; then
      skip "sshd on $address:$port did not start: $(cat "$work/$name.log")"
    fi
    if ssh -F "$work/ssh_config" "$name" true 2>/dev/null; then
      return 0
    fi
    sleep 0.1
  done
  skip "sshd on $address:$port does not answer: $(cat "$work/$name.log")"
}

port2=$(free_port 127.0.0.2)
port3=$(free_port 127.0.0.3)
# The client: our key only, our host key only, never a question.
cat >"$work/ssh_config" <<EOF
Host host2
  HostName 127.0.0.2
  Port $port2
Host host3
  HostName 127.0.0.3
  Port $port3
Host *
  User $user
  IdentityFile $work/user_key
  IdentitiesOnly yes
  UserKnownHostsFile $work/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  BatchMode yes
  PasswordAuthentication no
  ConnectTimeout 20
  LogLevel ERROR
EOF
echo "[127.0.0.2]:$port2,[127.0.0.3]:$port3 $(cut -d' ' -f1,2 "$work/host_key.pub")" \
  >"$work/known_hosts"
start_sshd 127.0.0.2 "$port2" host2
start_sshd 127.0.0.3 "$port3" host3

# The corpus: files of many sizes and kinds, one empty, one of several
# stripes, one name with a space.
mkdir "$work/corpus"
for i in $(seq 1 40); do
  head -c $((i * i * 37 % 20000)) /dev/urandom >"$work/corpus/random-$i"
done
seq 1 30000 >"$work/corpus/numbers.txt"
head -c $((3 << 20)) /dev/zero >"$work/corpus/zeros"
: >"$work/corpus/empty"
printf 'a file with a space in its name\n' >"$work/corpus/with space"
find "$work/corpus" -type f | sort >"$work/files"

# Each host counts its share: jobs of 5 files, one at a time per host, each
# writing its total as one line; parallel writes each job's output whole
# (--group), so the lines of two jobs never mix.
export PARALLEL_HOME="$work/parallel"
parallel --will-cite --group --ssh "ssh -F $work/ssh_config" --sshlogin 1/host2,1/host3 -N 5 \
  --joblog "$work/joblog" "$stats" -f jsonl --total=only -- :::: "$work/files" \
  >"$work/parts.jsonl"
for host in host2 host3; do
  awk -v host="$host" 'NR > 1 && $2 == host && $7 == 0 { found = 1 } END { exit !found }' \
    "$work/joblog" || {
    echo "FAILED: no job ran on $host" >&2
    cat "$work/joblog" >&2
    exit 1
  }
done
jobs=$(($(wc -l <"$work/joblog") - 1))
parts=$(wc -l <"$work/parts.jsonl")
wanted=$((($(wc -l <"$work/files") + 4) / 5))
[ "$jobs" -eq "$wanted" ] && [ "$parts" -eq "$wanted" ] || {
  echo "FAILED: $jobs jobs and $parts parts for $(wc -l <"$work/files") files" >&2
  exit 1
}

echo "jobs per host:" $(awk 'NR > 1 { print $2 }' "$work/joblog" | sort | uniq -c)
mapfile -t files <"$work/files"
"$stats" -f json --merge "$work/parts.jsonl" >"$work/merged.json"
"$stats" -f json --total=only -- "${files[@]}" >"$work/whole.json"
python3 - "$work/merged.json" "$work/whole.json" <<'EOF'
import json, sys
merged, whole = (json.load(open(path)) for path in sys.argv[1:])
# The name of the run differs; every figure must not.
for record in (merged, whole):
    record.pop("Run", None)
if merged != whole:
    for key in whole:
        if merged.get(key) != whole[key]:
            print(f"FAILED: {key}: merged {merged.get(key)!r}, one run {whole[key]!r}",
                  file=sys.stderr)
    sys.exit(1)
if whole["Files"] != 44 or whole["FileSize"] < (3 << 20):
    sys.exit(f"FAILED: the run counted {whole['Files']} files, {whole['FileSize']} bytes")
print(f"merged parts from two hosts: {whole['Files']} files, {whole['FileSize']} bytes, "
      "the same figures as one run")
EOF
