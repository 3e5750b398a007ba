#!/usr/bin/env bash
# A soak of one port shared by three applications while the printer misbehaves:
#   soak.sh BUILD MINUTES [DLL]
# In a private Wine prefix, a printing application (receipts, bar codes, logos) and one
# application for each drawer run on the simulated printer for MINUTES minutes. Every
# few seconds one fault is injected at random: the printer switched off and on, its cover
# opened and closed, its paper run out and back, or one application killed (kill -9) and
# started again. At the end analyze_soak.py compares every call's result with what
# reached the printer and prints the counts; the exit status is non-zero on any loss.
# The line is paced like a UART: a transmit FIFO of 16 bytes (SOAK_FIFO) at the line rate.
# Not part of `make test`. SOAK_SEED makes the fault sequence repeatable.
set -euo pipefail
build=$(cd "$1" && pwd)
minutes=$2
here=$(cd "$(dirname "$0")" && pwd)
tools=$(cd "$here/.." && pwd)
dll=${3:-$build/win32/KeldarPrinter.dll}
host=$build/host
RANDOM=${SOAK_SEED:-$$}

bits=$("$tools/wine-prefix.sh" bits "$dll")
template=$build/soak/template-$bits
work=$build/soak/run
rm -rf "$work"
mkdir -p "$work/modem" "$work/logs"
"$tools/wine-prefix.sh" template "$template" "$bits"
export WINEPREFIX=$work/prefix WINEDEBUG=-all
unset WINEARCH
"$tools/wine-prefix.sh" new "$template" "$WINEPREFIX"
"$tools/wine-prefix.sh" install "$WINEPREFIX" "$dll" "$here/soak_devices.reg"
drive=$WINEPREFIX/drive_c
cp "$here/soak_printer.vbs" "$here/soak_drawer.vbs" "$drive/"
"$host/kd_make_bmp" "$drive/soak_logo.bmp" 192 96 logo

sim_pid= chaos_log=$work/logs/faults.log
cleanup() {
  touch "$drive/soak.stop" 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
  [ -z "$sim_pid" ] || { kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; }
}
trap cleanup EXIT

"$host/kd-r310-sim" --link "$WINEPREFIX/dosdevices/com3" --record "$work/received.bin" --log "$work/received.log" \
  --control "$work/control" --modem-dir "$work/modem" --ready "$work/ready" --identity _EPSON --baud 115200 &
sim_pid=$!
for _ in $(seq 200); do [ -f "$work/ready" ] && break; sleep 0.05; done
export KD_MODEM_DIR=$work/modem
# The line paced like a UART: the line pacer gives the pty a transmit FIFO of
# SOAK_FIFO bytes (16) that empties at the line rate, so what a call has written is on its
# way to the printer within a few milliseconds, and a power cut leaves the rest unsent (a
# bare pty would hold some 20 KB that a purge drops, of calls long answered).
export KD_LINE_FIFO=${SOAK_FIFO:-16}
export LD_PRELOAD="$host/modem/\$LIB/libkd_modem_lines.so $host/pacer/\$LIB/libkd_line_pacer.so"
loader=$("$tools/wine-prefix.sh" loader "$bits")

control() { echo "$*" > "$work/control"; echo "$(date +%s.%N) $*" >> "$chaos_log"; }

# One application, started again whenever it ends until the soak stops. Each run gets
# a tag of its own; its exit status and whether it was killed are kept per run.
declare -A runs=()
app_loop() {
  local name=$1 script=$2 run=0
  shift 2
  while [ ! -f "$drive/soak.stop" ]; do
    run=$((run + 1))
    local tag="$name.$run"
    "$loader" cscript //nologo "$script" "Z:${work//\//\\}\\logs\\$name.log" "$tag" "$@" > "$work/logs/$tag.out" 2>&1 &
    local pid=$!
    echo "$pid" > "$work/logs/$name.pid"
    local status=0
    wait "$pid" || status=$?
    echo "$tag $status" >> "$work/logs/exits.log"
  done
}
app_loop printer 'C:\soak_printer.vbs' &
runs[printer]=$!
app_loop drawer1 'C:\soak_drawer.vbs' 1 &
runs[drawer1]=$!
app_loop drawer2 'C:\soak_drawer.vbs' 2 &
runs[drawer2]=$!

# The Windows process of an application in this prefix (wine starts it under its loader).
app_pids() {
  local pid
  for pid in $(pgrep -f "soak_$1" || true); do
    if tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then echo "$pid"; fi
  done
}

end=$(( $(date +%s) + minutes * 60 ))
while [ "$(date +%s)" -lt "$end" ]; do
  sleep $((3 + RANDOM % 5))
  hold=$((1 + RANDOM % 3))
  case $((RANDOM % 4)) in
    0) control power off; sleep "$hold"; control power on ;;
    1) control cover open; sleep "$hold"; control cover close ;;
    2) control paper out; sleep "$hold"; control paper ok ;;
    3)
      apps=(printer drawer1 drawer2)
      app=${apps[$((RANDOM % 3))]}
      [ "$app" = printer ] && pattern=printer || pattern=drawer
      victims=$(app_pids "$pattern" | head -n 50)
      # Both drawers run the same script: tell them apart by their log argument.
      victim=
      for pid in $victims; do
        tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | grep -q "$app.log" && victim=$pid
      done
      if [ -n "$victim" ]; then
        echo "$(date +%s.%N) kill $app $victim" >> "$chaos_log"
        echo "$app" >> "$work/logs/killed.log"
        kill -9 "$victim" 2>/dev/null || true
      fi
      ;;
  esac
done

touch "$drive/soak.stop"
for _ in $(seq 300); do
  alive=0
  for app in "${!runs[@]}"; do kill -0 "${runs[$app]}" 2>/dev/null && alive=1; done
  [ "$alive" -eq 0 ] && break
  sleep 0.1
done
# An application still running 30 s after the stop is inside a call that gave no answer.
for app in "${!runs[@]}"; do
  if kill -0 "${runs[$app]}" 2>/dev/null; then echo "$app" >> "$work/logs/unanswered.log"; fi
done
# The simulated printer reads at the line rate: let it take in what the line still holds.
last=-1
for _ in $(seq 60); do
  size=$(stat -c %s "$work/received.bin" 2>/dev/null || echo 0)
  [ "$size" = "$last" ] && break
  last=$size
  sleep 1
done
kill "$sim_pid" 2>/dev/null || true
wait "$sim_pid" 2>/dev/null || true
sim_pid=
python3 "$here/analyze_soak.py" "$work"
