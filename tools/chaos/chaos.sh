#!/usr/bin/env bash
# The chaos run: the service objects of one word size against a simulated printer while the
# line, the locks and the shared block are attacked.
#   chaos.sh BUILD MINUTES BITS [PARTS...]
# PARTS (default all four, in this order):
#   fuzz      the COM fuzz client alone for MINUTES minutes; every marker it was told was
#             printed must be on the line
#   relay     the fuzz client for MINUTES minutes through line_relay.py, which damages the
#             line in both directions
#   locks     a process holds the claim lock, the shared-area lock or the transfer lock,
#             running and then stopped (SIGSTOP), while the timed client's OpenService,
#             Claim(1000), Release and Close must each answer within 2 s of their limit
#   scribble  the fuzz client for MINUTES minutes while random values are written over the
#             port's shared block; afterwards a fresh process must open and claim the port
# Every part fails on a hang (a call past its bound), a crash or a success that cannot be
# true; the summary at the end lists each part's figures. CHAOS_SEED makes a run repeatable.
# Not part of `make test`.
set -euo pipefail
build=$(cd "$1" && pwd)
minutes=$2
bits=$3
shift 3
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(fuzz relay locks scribble)
here=$(cd "$(dirname "$0")" && pwd)
tools=$(cd "$here/.." && pwd)
host=$build/host
dll=$build/win$bits/KeldarPrinter.dll
client=$build/win$bits/tools/chaos/kd_chaos_client.exe
seed=${CHAOS_SEED:-$(( $(date +%s) % 100000 ))}
RANDOM=$seed
seconds=$((minutes * 60))

template=$build/chaos/template-$bits
work=$build/chaos/run-$bits${CHAOS_TAG:+-$CHAOS_TAG}
rm -rf "$work"
mkdir -p "$work/modem" "$work/sim-modem" "$work/logs"
"$tools/wine-prefix.sh" template "$template" "$bits"
export WINEPREFIX=$work/prefix WINEDEBUG=-all
unset WINEARCH
"$tools/wine-prefix.sh" new "$template" "$WINEPREFIX"
"$tools/wine-prefix.sh" install "$WINEPREFIX" "$dll" "$here/chaos_devices.reg"
drive=$WINEPREFIX/drive_c
cp "$client" "$drive/kd_chaos_client.exe"
"$host/kd_make_bmp" "$drive/chaos_logo.bmp" 192 96 logo
loader=$("$tools/wine-prefix.sh" loader "$bits")
export KD_MODEM_DIR=$work/modem
export LD_PRELOAD="$host/modem/\$LIB/libkd_modem_lines.so"
winlogs="Z:${work//\//\\}\\logs"

sim_pid= relay_pid= closer_pid= helper_pids=()
stop_helpers() {
  local pid
  for pid in "${helper_pids[@]}"; do kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done
  helper_pids=()
}
stop_line() {
  [ -z "$closer_pid" ] || { kill "$closer_pid" 2>/dev/null || true; wait "$closer_pid" 2>/dev/null || true; }
  [ -z "$relay_pid" ] || { touch "$work/relay.stop"; wait "$relay_pid" 2>/dev/null || true; }
  [ -z "$sim_pid" ] || { kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; }
  sim_pid= relay_pid= closer_pid=
}
cleanup() {
  stop_helpers
  wineserver -k >/dev/null 2>&1 || true
  stop_line
}
trap cleanup EXIT

# The simulated printer of one part, straight on COM3 or behind the relay; its drawer is
# closed every 2 s so that WaitForDrawerClose ends.
start_line() {
  local part=$1 relay=$2
  rm -f "$work/ready" "$work/relay.ready" "$work/relay.stop" "$work/control"
  local link=$WINEPREFIX/dosdevices/com3 modem=$work/modem
  if [ "$relay" = 1 ]; then link=$work/sim-pty modem=$work/sim-modem; fi
  "$host/kd-r310-sim" --link "$link" --record "$work/$part.bin" --control "$work/control" --modem-dir "$modem" \
    --ready "$work/ready" --identity _EPSON --baud 115200 > "$work/logs/$part.sim" 2>&1 &
  sim_pid=$!
  for _ in $(seq 200); do [ -f "$work/ready" ] && break; sleep 0.05; done
  if [ "$relay" = 1 ]; then
    python3 "$here/line_relay.py" --sim "$work/sim-pty" --link "$WINEPREFIX/dosdevices/com3" --modem-dir "$work/modem" \
      --sim-modem-dir "$work/sim-modem" --seed "$seed" --log "$work/logs/relay.counts" --ready "$work/relay.ready" \
      --stop "$work/relay.stop" &
    relay_pid=$!
    for _ in $(seq 200); do [ -f "$work/relay.ready" ] && break; sleep 0.05; done
  fi
  ( while sleep 2; do echo "drawer closed" > "$work/control" 2>/dev/null || true; done ) &
  closer_pid=$!
}

declare -A verdict=() figures=()
fail() { verdict[$1]=FAIL; echo "chaos $1: $2" | tee -a "$work/logs/failures"; }

# The fuzz client of one part; its exit status: 0 clean, 1 a false result, 3 a hang, 4 a crash.
run_fuzz() {
  local part=$1 status=0
  "$loader" 'C:\kd_chaos_client.exe' fuzz "$seed" "$seconds" "$winlogs\\$part.log" "$winlogs\\$part.marks" \
    > "$work/logs/$part.out" 2>&1 || status=$?
  touch "$work/logs/$part.log" "$work/logs/$part.marks"
  grep -E '^(FAIL|HANG|CRASH)' "$work/logs/$part.log" | head -n 20 || true
  case $status in
    0) ;;
    3) fail "$part" "a call did not answer within its bound" ;;
    4) fail "$part" "the client crashed" ;;
    1) fail "$part" "a call answered what cannot be true" ;;
    *) fail "$part" "the client ended with status $status" ;;
  esac
  figures[$part]=$(grep '^SUMMARY' "$work/logs/$part.log" | tail -n 1 || true)
  [ -n "${figures[$part]}" ] || figures[$part]="(no summary)"
}

part_fuzz() {
  start_line fuzz 0
  run_fuzz fuzz
  sleep 2
  stop_line
  local missing
  missing=$(python3 - "$work/fuzz.bin" "$work/logs/fuzz.marks" <<'CHECK'
import re, sys
received = set(re.findall(rb"CHAOSMARK-[0-9]+-[0-9]+", open(sys.argv[1], "rb").read()))
missing = [m for m in open(sys.argv[2], "rb").read().split() if m not in received]
for m in missing[:20]:
    print("marker %s answered 0, not on the line" % m.decode(), file=sys.stderr)
print(len(missing))
CHECK
)
  [ "$missing" -eq 0 ] || fail fuzz "$missing markers reported printed are not on the line"
  figures[fuzz]+=" | markers missing from the line: $missing"
}

part_relay() {
  start_line relay 1
  run_fuzz relay
  stop_line
  figures[relay]+=" | $(tr '\n' ',' < "$work/logs/relay.counts" 2>/dev/null | sed 's/relay //g')"
}

# The Unix process of a Windows program of this prefix whose command line has TEXT.
windows_pid() {
  local pid
  for pid in $(pgrep -f "$1" || true); do
    tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && { echo "$pid"; return; }
  done
}

part_locks() {
  start_line locks 0
  local lock stop case=0 holder pid status
  local -a locks=("KD-R310 Port Claim COM3" "KD-R310 SHARED AREA LOCK PORT-COM3" "KD-R310 Port Transfer COM3")
  local over=0 cases=0
  for lock in "${locks[@]}"; do
    for stop in 0 1; do
      case=$((case + 1))
      rm -f "$work/held"
      "$loader" 'C:\kd_chaos_client.exe' hold "$lock" 60 "$winlogs\\..\\held" > "$work/logs/hold-$case.out" 2>&1 &
      holder=$!
      helper_pids+=("$holder")
      for _ in $(seq 300); do [ -f "$work/held" ] && break; sleep 0.05; done
      pid=$(windows_pid "hold $lock")
      if [ "$stop" = 1 ] && [ -n "$pid" ]; then kill -STOP "$pid"; helper_pids+=("$pid"); fi
      echo "case $case: $lock held$([ "$stop" = 1 ] && echo ', the holder stopped')" >> "$work/logs/locks.log"
      status=0
      "$loader" 'C:\kd_chaos_client.exe' timed "$winlogs\\locks.log" > "$work/logs/timed-$case.out" 2>&1 || status=$?
      cases=$((cases + 1))
      [ "$status" -eq 0 ] || { over=$((over + 1)); fail locks "case $case ($lock, stopped $stop): status $status"; }
      stop_helpers
      wait "$holder" 2>/dev/null || true
    done
  done
  # The port works again once nobody holds anything.
  status=0
  "$loader" 'C:\kd_chaos_client.exe' timed "$winlogs\\locks.log" > "$work/logs/timed-after.out" 2>&1 || status=$?
  grep -q 'TIMED ClaimDevice answered 0 ' <(tail -n 4 "$work/logs/locks.log") || fail locks "no claim after the locks"
  stop_line
  figures[locks]="$cases cases, $over over their bound; longest answers: $(grep -o 'TIMED [A-Za-z]* answered [-0-9]* (hr [0-9A-F]*) after [0-9]* ms' "$work/logs/locks.log" |
    awk '{t=$(NF-1); if (t > max[$2]) max[$2] = t} END {for (n in max) printf "%s %d ms, ", n, max[n]}')"
}

part_scribble() {
  start_line scribble 0
  local status=0
  "$loader" 'C:\kd_chaos_client.exe' scribble "KD-R310 SHARED AREA PORT-COM3" "$seed" "$seconds" \
    > "$work/logs/scribble.out" 2>&1 &
  helper_pids+=("$!")
  run_fuzz scribble
  stop_helpers
  wineserver -k >/dev/null 2>&1 || true  # the next opening starts without the scribbled block's processes
  "$loader" 'C:\kd_chaos_client.exe' scribble "KD-R310 SHARED AREA PORT-COM3" "$seed" 5 \
    > "$work/logs/scribble-last.out" 2>&1 &
  local last=$!
  # A block scribbled on by a process that is still there, then a fresh opening.
  "$loader" 'C:\kd_chaos_client.exe' timed "$winlogs\\scribble-after.log" > "$work/logs/timed-scribble.out" 2>&1 ||
    status=$?
  wait "$last" 2>/dev/null || true
  "$loader" 'C:\kd_chaos_client.exe' timed "$winlogs\\scribble-after.log" > "$work/logs/timed-scribble2.out" 2>&1 ||
    status=$?
  [ "$status" -eq 0 ] || fail scribble "a call after the scribbling was over its bound"
  grep -q 'TIMED ClaimDevice answered 0 ' <(tail -n 4 "$work/logs/scribble-after.log") ||
    fail scribble "the port could not be claimed after the scribbling"
  stop_line
  figures[scribble]+=" | after: $(grep -o 'TIMED [A-Za-z]* answered [-0-9]*' "$work/logs/scribble-after.log" | tail -n 4 | tr '\n' ',')"
}

echo "chaos: seed $seed, $minutes min, $bits-bit, parts ${parts[*]}; logs in $work/logs"
for part in "${parts[@]}"; do
  verdict[$part]=ok
  echo "chaos: $part ..."
  "part_$part"
  wineserver -k >/dev/null 2>&1 || true
done

echo
echo "chaos summary ($bits-bit, seed $seed, $minutes min):"
status=0
for part in "${parts[@]}"; do
  echo "  $part: ${verdict[$part]}: ${figures[$part]:-}"
  [ "${verdict[$part]}" = ok ] || status=1
done
exit $status
