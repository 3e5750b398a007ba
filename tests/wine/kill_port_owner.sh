#!/usr/bin/env bash
# Beside the owner-death client: once C:\kill.request appears in the prefix, kills the
# process that runs peer_port_owner.vbs as kill -9 does, waits until it is gone and
# answers with C:\owner.killed. Gives up after two minutes.
#   kill_port_owner.sh WINEPREFIX
drive=$1/drive_c
for _ in $(seq 1200); do
  if [ -f "$drive/kill.request" ]; then
    pids=$(pgrep -f 'peer_port_owner' || true)
    [ -n "$pids" ] && kill -9 $pids
    for _ in $(seq 100); do pgrep -f 'peer_port_owner' >/dev/null || break; sleep 0.05; done
    echo "$pids" > "$drive/owner.killed"
    exit 0
  fi
  sleep 0.1
done
