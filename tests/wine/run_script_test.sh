#!/usr/bin/env bash
# Runs one script client under Wine in a private prefix.
#   run_script_test.sh DLL TEMPLATE SCRIPT [--reg FILE]... [--trace EXPECTED]
#                      [--host-build DIR --sim "ARGS"] [--bytes EXPECTED_HEX]
#                      [--setup "COMMAND"] [--answer "CAPTION=KEY"]... [--check "COMMAND"]...
#                      [--also DLL] [--reg32 FILE]... [--client-bits B] [--peer-bits B]
#                      [--sim2 "ARGS" [--bytes2 EXPECTED_HEX]] [--line-fifo N]
# The word size of DLL chooses the prefix: a 32-bit module runs in a win32 prefix, a
# 64-bit one in a win64 prefix (TEMPLATE must be of the same kind). --reg files go into
# the registry view of DLL's word size, --reg32 files into the 32-bit view. --also
# registers a second module beside DLL (the 32-bit one in a win64 prefix). A script runs
# in the script host of the prefix's word size unless --client-bits names the other
# one; a .exe client runs as what it was built for. With --peer-bits, the environment
# variable KD_PEER_HOST names the script host of that word size for the script's peer
# processes (checks.vbs: PeerCommand).
# With --sim, a simulated printer (from the host build DIR) answers on COM3 of the
# prefix; the script gets the Windows path of its control FIFO as its argument, and
# EXPECTED_HEX lists the bytes it must have received (hex, any white space, # comments).
# --sim2 starts a second simulated printer on COM4 (its record and control FIFO beside
# the first one's, named received2.bin and control2; the script gets the control FIFO's
# path as its second argument), and --bytes2 lists what it must have received.
# --line-fifo N paces the clients' writes to the simulated printers like a UART with a
# transmit FIFO of N bytes at the port's rate (the line pacer of the host build), instead
# of the pty taking some 20 KB at once.
# --setup runs a shell command first (with WINEPREFIX and HOST set); each --check runs one
# after the script (with RECEIVED, the bytes the simulator received, and OUTPUT, what the
# script printed) and fails the test when it fails; --answer runs the
# test under Xvfb and answers each message box with that caption, in order, by key.
# The script prints "PASS" or "FAIL ..." lines and ends with the line "END"; a VBScript
# client gets checks.vbs put in front of it. A script
# that stops early (Wine's cscript hides script errors) fails for lack of the marker.
# EXPECTED lists the trace lines the run must leave in C:\Keldar, one per line; each is
# stored with the line end 0D 0D 0A.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tools=$(cd "$here/../../tools" && pwd)
dll=$1 template=$2 script=$3
shift 3
regs=() checks=() trace= host= sim= bytes= sim_pid= setup= answers=() xvfb_pid= answer_pid=
sim2= bytes2= sim2_pid=
also= regs32=() client_bits= peer_bits= line_fifo=
while [ $# -gt 0 ]; do
  case "$1" in
    --reg) regs+=("$2"); shift 2 ;;
    --trace) trace=$2; shift 2 ;;
    --host-build) host=$2; shift 2 ;;
    --sim) sim=$2; shift 2 ;;
    --bytes) bytes=$2; shift 2 ;;
    --sim2) sim2=$2; shift 2 ;;
    --bytes2) bytes2=$2; shift 2 ;;
    --setup) setup=$2; shift 2 ;;
    --check) checks+=("$2"); shift 2 ;;
    --answer) answers+=("$2"); shift 2 ;;
    --also) also=$2; shift 2 ;;
    --reg32) regs32+=("$2"); shift 2 ;;
    --client-bits) client_bits=$2; shift 2 ;;
    --peer-bits) peer_bits=$2; shift 2 ;;
    --line-fifo) line_fifo=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

bits=$("$tools/wine-prefix.sh" bits "$dll")
client_bits=${client_bits:-$bits}
"$tools/wine-prefix.sh" template "$template" "$bits"
work=$(mktemp -d /tmp/kd-wine-XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
unset WINEARCH
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  for pid in $sim_pid $sim2_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  if [ -n "$answer_pid" ]; then kill "$answer_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
if [ ${#answers[@]} -gt 0 ]; then
  # A display of our own; the wineserver must start with it for message boxes to show.
  # Xvfb takes the first free display number itself and writes it once it listens, so
  # runs started at the same moment never share a display.
  Xvfb -displayfd 7 -screen 0 1024x768x24 -nolisten tcp 7>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || { echo "FAIL no display"; exit 1; }
  export DISPLAY=":$(head -n 1 "$work/display")"
fi
"$tools/wine-prefix.sh" new "$template" "$WINEPREFIX"
"$tools/wine-prefix.sh" install "$WINEPREFIX" "$dll" "${regs[@]}"
[ -z "$also" ] || "$tools/wine-prefix.sh" install "$WINEPREFIX" "$also"
[ ${#regs32[@]} -eq 0 ] || "$tools/wine-prefix.sh" import "$WINEPREFIX" 32 "${regs32[@]}"
export KD_CLIENT_BITS=$client_bits
[ -z "$peer_bits" ] || export KD_PEER_BITS=$peer_bits
if [ -n "$peer_bits" ] && [ "$peer_bits" != "$client_bits" ]; then
  # A 32-bit process reaches the 64-bit system folder only as sysnative.
  if [ "$peer_bits" = 32 ]; then export KD_PEER_HOST='C:\windows\syswow64\cscript.exe'
  else export KD_PEER_HOST='C:\windows\sysnative\cscript.exe'; fi
fi

script_args=()
if [ -n "$sim" ]; then
  mkdir -p "$work/modem"
  # shellcheck disable=SC2086
  "$host/kd-r310-sim" --link "$WINEPREFIX/dosdevices/com3" --record "$work/received.bin" \
    --control "$work/control" --modem-dir "$work/modem" --ready "$work/ready" $sim &
  sim_pid=$!
  for _ in $(seq 200); do [ -f "$work/ready" ] && break; sleep 0.05; done
  export KD_MODEM_DIR=$work/modem
  export LD_PRELOAD="$host/modem/\$LIB/libkd_modem_lines.so"
  if [ -n "$line_fifo" ]; then  # the line paced like a UART with a transmit FIFO of that many bytes
    export KD_LINE_FIFO=$line_fifo
    LD_PRELOAD="$LD_PRELOAD $host/pacer/\$LIB/libkd_line_pacer.so"
  fi
  script_args+=("Z:${work//\//\\}\\control")
fi
if [ -n "$sim2" ]; then
  # shellcheck disable=SC2086
  "$host/kd-r310-sim" --link "$WINEPREFIX/dosdevices/com4" --record "$work/received2.bin" \
    --control "$work/control2" --modem-dir "$work/modem" --ready "$work/ready2" $sim2 &
  sim2_pid=$!
  for _ in $(seq 200); do [ -f "$work/ready2" ] && break; sleep 0.05; done
  script_args+=("Z:${work//\//\\}\\control2")
fi

if [ -n "$setup" ]; then
  HOST=$host bash -c "$setup"
fi
if [ ${#answers[@]} -gt 0 ]; then
  "$here/answer_boxes.sh" "${answers[@]}" > "$work/answers.txt" 2>&1 &
  answer_pid=$!
fi

for extra in "$here"/peer_*.vbs "$here"/peer_*.js; do
  [ -f "$extra" ] && cp "$extra" "$WINEPREFIX/drive_c/"
done
name=$(basename "$script")
case "$name" in
  *.vbs) cat "$here/checks.vbs" "$script" > "$WINEPREFIX/drive_c/$name" ;;  # the shared checks first
  *) cp "$script" "$WINEPREFIX/drive_c/$name" ;;
esac
case "$name" in
  *.exe) "$("$tools/wine-prefix.sh" loader "$("$tools/wine-prefix.sh" bits "$script")")" "C:\\$name" \
           "${script_args[@]}" > "$work/out.txt" 2>&1 || true ;;
  *) "$("$tools/wine-prefix.sh" loader "$client_bits")" cscript //nologo "C:\\$name" "${script_args[@]}" \
       > "$work/out.txt" 2>&1 || true ;;
esac
wineserver -w
tr -d '\r' < "$work/out.txt"
[ -f "$work/answers.txt" ] && cat "$work/answers.txt"

status=0
grep -q '^END$' <(tr -d '\r' < "$work/out.txt") || { echo "script did not reach its end marker"; status=1; }
grep -q '^FAIL' <(tr -d '\r' < "$work/out.txt") && status=1
grep -q '^PASS' <(tr -d '\r' < "$work/out.txt") || { echo "script passed no check"; status=1; }

if [ -n "$trace" ]; then
  expected=$work/expected.log
  sed 's/$/\r\r/' "$trace" > "$expected"
  actual=$WINEPREFIX/drive_c/Keldar/Keldar_SO_Printer.log
  if ! cmp -s "$expected" "$actual"; then
    echo "FAIL trace file differs (expected <, actual >, line ends aside):"
    diff <(tr -d '\r' < "$expected") <(tr -d '\r' < "$actual" 2>/dev/null) | head -40 || true
    cmp "$expected" "$actual" 2>&1 | head -1 || true
    status=1
  else
    echo "PASS trace file byte for byte"
  fi
fi
for check in "${checks[@]}"; do
  # shellcheck disable=SC2016
  RECEIVED=$work/received.bin OUTPUT=$work/out.txt HOST=$host bash -c "$check" || status=1
done
# Compares the bytes a simulator recorded with the expected ones.
check_bytes() {
  local expected_file=$1 received=$2 label=$3
  local expected_hex expected_count actual_hex
  expected_hex=$(sed 's/#.*//' "$expected_file" | tr -s ' \t\n' ' ' | sed 's/^ //; s/ $//' | tr 'A-F' 'a-f')
  # The simulator may still be reading what the client wrote last: wait (at most ten
  # seconds) until it has recorded as many bytes as expected, then compare.
  expected_count=$(wc -w <<< "$expected_hex")
  for _ in $(seq 200); do
    [ "$(stat -c %s "$received" 2>/dev/null || echo 0)" -ge "$expected_count" ] && break
    sleep 0.05
  done
  actual_hex=$(od -An -v -tx1 "$received" 2>/dev/null | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
  if [ "$expected_hex" = "$actual_hex" ]; then
    echo "PASS $label"
  else
    echo "FAIL $label"
    echo "expected: $expected_hex"
    echo "actual:   $actual_hex"
    status=1
  fi
}
[ -z "$bytes" ] || check_bytes "$bytes" "$work/received.bin" "bytes on the line"
[ -z "$bytes2" ] || check_bytes "$bytes2" "$work/received2.bin" "bytes on the second line"
exit $status
