#!/usr/bin/env bash
# An idle logged-in client: Vantrel logs in to the local marketplace peers
# (no customer writes, only the heartbeats flow) on a private Xvfb, settles,
# then is watched for a stretch twice: first its CPU time alone, then with
# strace -f, which counts every return of a waiting system call per thread.
# Baseline in the same run: `sleep` watched the same way (no wake-up at all).
#
#   bench/client/idle_wakeups.sh <folder of the built programs> [seconds, default 60]
#
# Prints the client's CPU seconds over the stretch, then per thread its name,
# its wake-ups and the calls it woke from (with their time-outs), the
# busiest first. Runs in a private network namespace of its own.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="$(cd "${1:?folder of the built programs}" && pwd)"
seconds="${2:-60}"
if [ -z "${IDLE_WAKEUPS_INSIDE:-}" ]; then
  export IDLE_WAKEUPS_INSIDE=1
  exec unshare -n "$0" "$@"
fi
ip link set lo up
state="$(mktemp -d /tmp/vantrel-idle-XXXXXX)"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$state"
}
trap cleanup EXIT
python=/usr/bin/python3
addr=127.0.23.1
account=idle01
password=vantrel-idle
mkdir -p "$state/docs" "$state/run" "$state/tmp"
chmod 700 "$state/run"
{
  for key in DefaultChatHost ShopWebHost SupportWebHost TrackerHost DefaultServerHostList ServerDomain GroupServerDomain; do
    echo "$key=$addr"
  done
  echo "StatisticsHost=127.0.23.2"
  echo "StorageHostName=http://127.0.23.3"
} >"$state/Vantrel.settings"

(cd "$root/tests" && exec "$python" -m peers demo --addr "$addr" --stats-addr 127.0.23.2 \
  --account "$account:$password" --customer-every 1000000 --log "$state/peers.log") >"$state/peers.out" &
pids+=($!)
for _ in $(seq 100); do grep -q ready "$state/peers.out" 2>/dev/null && break; sleep 0.2; done
grep -q ready "$state/peers.out" || { echo "idle_wakeups: the peers did not start" >&2; exit 1; }

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$state/display" >/dev/null 2>&1 &
pids+=($!)
number=""
for _ in $(seq 100); do number=$(tr -dc 0-9 <"$state/display" 2>/dev/null); [ -n "$number" ] && break; sleep 0.1; done
[ -n "$number" ] || { echo "idle_wakeups: Xvfb did not start" >&2; exit 1; }

# The login form as another program hands it over (see scripts/demo).
key=$(sed -n 's/.*X(StorageKey, "\([^"]*\)").*/\1/p' "$root/app/BuildSettings.h")
key_hex=$(printf %s "$key" | od -An -tx1 | tr -d ' \n')
pad=$(( (${#password} / 16 + 1) * 16 - ${#password} ))
secret=$( { printf %s "$password"; head -c "$pad" /dev/zero; } |
  openssl enc -aes-256-cbc -nosalt -nopad -K "$key_hex" -iv 00000000000000000000000000000000 | openssl base64 -A)
DISPLAY=":$number" VANTREL_SETTINGS="$state/Vantrel.settings" VANTREL_DOCUMENTS="$state/docs" \
  XDG_RUNTIME_DIR="$state/run" VANTREL_PROTECT_KEY_FILE="$state/protect.key" TMPDIR="$state/tmp" \
  "$bin/Vantrel" "login?param=$account&$secret" >"$state/client.out" 2>&1 &
client=$!
pids+=("$client")
# Logged in, the office sent, the first heartbeats answered.
sleep 20
kill -0 "$client" || { echo "idle_wakeups: the client ended" >&2; exit 1; }

cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
tick=$(getconf CLK_TCK)
sleep 1000 & pids+=($!); baseline=$!
c0=$(cpu "$client"); b0=$(cpu "$baseline")
sleep "$seconds"
c1=$(cpu "$client"); b1=$(cpu "$baseline")
echo "cpu_s over ${seconds}s: client $(echo "scale=2; ($c1 - $c0) / $tick" | bc), baseline $(echo "scale=2; ($b1 - $b0) / $tick" | bc)"

waits='trace=futex,poll,ppoll,select,pselect6,epoll_wait,epoll_pwait,nanosleep,clock_nanosleep,read,recvfrom,recvmsg'
strace -f -qq -e "$waits" -o "$state/trace" -p "$client" & tracer=$!
strace -f -qq -e "$waits" -o "$state/trace.baseline" -p "$baseline" & btracer=$!
sleep "$seconds"
kill -INT "$tracer" "$btracer"; wait "$tracer" "$btracer" 2>/dev/null || true
echo "baseline wake-ups: $(grep -vc unfinished "$state/trace.baseline" || true)"
"$python" - "$state/trace" "$client" "$seconds" <<'EOF'
import collections, re, sys
path, pid, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
calls = collections.defaultdict(collections.Counter)
for line in open(path, errors="replace"):
    m = re.match(r"(\d+)\s+(?:<\.\.\. )?(\w+)(?: resumed>)?(.*)", line)
    if not m or "<unfinished ...>" in line:
        continue  # a call still waiting is counted when it returns
    tid, name, rest = m.groups()
    timeout = re.search(r"(\{tv_sec=\d+, tv_nsec=\d+\}|, (\d+)\) +=)", line)
    calls[tid][name + ("" if not timeout else " " + (timeout.group(2) or timeout.group(1)))] += 1
def comm(tid):
    try:
        return open(f"/proc/{pid}/task/{tid}/comm").read().strip()
    except OSError:
        return "?"
total = 0
for tid, counter in sorted(calls.items(), key=lambda kv: -sum(kv[1].values())):
    n = sum(counter.values())
    total += n
    print(f"{tid:>8} {comm(tid):<16} {n:6d} wake-ups ({n / seconds:.2f}/s): " +
          ", ".join(f"{k} x{v}" for k, v in counter.most_common(4)))
print(f"total {total} wake-ups in {seconds:.0f}s ({total / seconds:.2f}/s)")
EOF
