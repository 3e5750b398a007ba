#!/usr/bin/env bash
# Beside the owner-death client: once C:\kill.request appears in the prefix, kills the
# process that runs peer_port_owner.vbs (or the peer NAME) as kill -9 does, waits until
# it is gone and answers with C:\owner.killed (the process ids, then the time of the kill
# in milliseconds since 1970). With BYTES, the kill waits until the
# simulated printer has received that many more bytes after the request (the runner
# records them beside the prefix). Gives up after two minutes, or as soon as the prefix
# is gone: the run is over then, and this must not hold the test's output open.
#   kill_port_owner.sh WINEPREFIX [NAME [BYTES]]
prefix=$1
name=${2:-peer_port_owner}
more=${3:-0}
drive=$prefix/drive_c
received=$prefix/../received.bin

record_size() { stat -c %s "$received" 2>/dev/null || echo 0; }

# The owner's processes of this prefix only: other runs of this test may be going on beside.
owner_pids() {
  local pid
  for pid in $(pgrep -f "$name\.vbs" || true); do
    tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$prefix" && echo "$pid"
  done
}
for _ in $(seq 1200); do
  [ -d "$drive" ] || exit 1
  if [ -f "$drive/kill.request" ]; then
    target=$(( $(record_size) + more ))
    for _ in $(seq 1200); do [ "$(record_size)" -lt "$target" ] || break; sleep 0.1; done
    pids=$(owner_pids)
    [ -n "$pids" ] || exit 1  # no owner to kill: the client hears nothing and fails
    kill -9 $pids
    killed=$(date +%s%3N)
    for _ in $(seq 100); do [ -n "$(owner_pids)" ] || break; sleep 0.05; done
    printf '%s\n%s\n' "$pids" "$killed" > "$drive/owner.killed.tmp"
    mv "$drive/owner.killed.tmp" "$drive/owner.killed"
    exit 0
  fi
  sleep 0.1
done
