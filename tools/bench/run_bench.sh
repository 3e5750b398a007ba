#!/usr/bin/env bash
# The bench: a 60-line receipt through the COM objects under Wine against the simulated
# printer paced at the line rate, beside a plain writer of the very same bytes on the same
# line, at each baud rate; then one short line after 3 s idle. Prints a table of figures
# with PASS or MISS beside each target; it does not fail on a missed target.
#   run_bench.sh [BUILD] [--runs N] [--bauds "9600 115200"]
# Each figure is the median of N runs (default 3). KD_KEEP_BENCH_FILES=1 keeps the work
# folder (results, arrival logs, recorded bytes).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=build runs=3 bauds="9600 115200"
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --bauds) bauds=$2; shift 2 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
case "$build" in /*) ;; *) build=$root/$build ;; esac
host=$build/host win=$build/win32
template=$win/wine-template

work=$(mktemp -d /tmp/kd-bench-XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEARCH=win32
sim_pid= wine_pid=
stop_sim() {
  [ -n "$sim_pid" ] || return 0
  kill "$sim_pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$sim_pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=
}
cleanup() {
  if [ -n "$wine_pid" ]; then kill "$wine_pid" 2>/dev/null || true; wait "$wine_pid" 2>/dev/null || true; fi
  stop_sim
  timeout 20 wineserver -k >/dev/null 2>&1 || true
  if [ "${KD_KEEP_BENCH_FILES:-}" = 1 ]; then echo "bench files kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

winpath() { echo "Z:${1//\//\\}"; }

# The printer "Bench<baud>" on COM3 for every rate.
{
  echo REGEDIT4
  for baud in $bauds; do
    printf '\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\POSPrinter\\Bench%s]\n' "$baud"
    printf '"Port"="COM3"\n"Baudrate"="%s"\n"Parity"="None"\n"Protocol"="None"\n' "$baud"
  done
} > "$work/bench.reg"
timeout 300 "$root/tools/wine-prefix.sh" template "$template"
"$root/tools/wine-prefix.sh" new "$template" "$WINEPREFIX"
timeout 300 "$root/tools/wine-prefix.sh" install "$WINEPREFIX" "$win/KeldarPrinter.dll" "$work/bench.reg"
mkdir -p "$WINEPREFIX/drive_c/bench"
cp "$win/tools/bench/kd_bench_client.exe" "$win/tools/bench/kd_bench_writer.exe" "$WINEPREFIX/drive_c/bench/"
export LD_PRELOAD="$host/modem/\$LIB/libkd_modem_lines.so"

# A Wine program with its output in a file (a pipe would hold the command for seconds),
# stopped if it runs past its time. It runs in the background so that an interrupt
# reaches the clean-up at once (timeout puts the program in a process group of its own).
run_wine() {
  local limit=$1 out=$2 status=0
  shift 2
  timeout -k 5 "$limit" wine "$@" > "$out" 2>&1 &
  wine_pid=$!
  wait "$wine_pid" || status=$?
  wine_pid=
  [ "$status" = 0 ] || echo "exit $status" >> "$out"
}

# The bytes of the first receipt as the printer received them.
receipt_bytes() {
  local d=$1 offset count
  read -r offset count < <(awk '$1 == "receipt" && $2 == 1 { print $6, $7 }' "$d/client.txt")
  tail -c +"$((offset + 1))" "$d/received.bin" | head -c "$count" > "$d/receipt.bin"
  [ "$(stat -c %s "$d/receipt.bin")" = "$count" ] && [ "$count" -gt 0 ]
}

# Every receipt run sent the same bytes as the first.
same_receipts() {
  local d=$1 offset count
  while read -r offset count; do
    tail -c +"$((offset + 1))" "$d/received.bin" | head -c "$count" | cmp -s - "$d/receipt.bin" || return 1
  done < <(awk '$1 == "receipt" { print $6, $7 }' "$d/client.txt")
}

failed=0
measure() {
  local baud=$1 d=$work/$1
  mkdir -p "$d/modem"
  "$host/kd-r310-sim" --link "$WINEPREFIX/dosdevices/com3" --baud "$baud" --identity KELDAR \
    --record "$d/received.bin" --arrivals "$d/arrivals.txt" --modem-dir "$d/modem" --ready "$d/ready" &
  sim_pid=$!
  for _ in $(seq 200); do [ -f "$d/ready" ] && break; sleep 0.05; done
  [ -f "$d/ready" ] || { echo "the simulated printer did not start"; return 1; }
  export KD_MODEM_DIR=$d/modem
  # Generous bounds: a slow service object at 9600 baud needs about 4 s a receipt.
  run_wine $((60 + 20 * runs)) "$d/client.out" 'C:\bench\kd_bench_client.exe' "Bench$baud" \
    "$(winpath "$d/arrivals.txt")" "$(winpath "$d/client.txt")" "$runs"
  if ! grep -q '^end' "$d/client.txt" 2>/dev/null; then
    echo "$baud baud: the POS application did not finish:"
    cat "$d/client.txt" "$d/client.out" 2>/dev/null | tr -d '\r' | grep -v '^receipt\|^idle' | head -20
    return 1
  fi
  receipt_bytes "$d" || { echo "$baud baud: no receipt bytes recorded"; return 1; }
  same_receipts "$d" || echo "$baud baud: note: the receipt runs did not all send the same bytes"
  run_wine $((60 + 10 * runs)) "$d/writer.out" 'C:\bench\kd_bench_writer.exe' COM3 "$baud,N,8,1" \
    "$(winpath "$d/receipt.bin")" "$(winpath "$d/arrivals.txt")" "$(winpath "$d/writer.txt")" "$runs"
  if ! grep -q '^end' "$d/writer.txt" 2>/dev/null; then
    echo "$baud baud: the plain writer did not finish:"
    cat "$d/writer.txt" "$d/writer.out" 2>/dev/null | tr -d '\r' | head -20
    return 1
  fi
  stop_sim
}

measured=
for baud in $bauds; do
  if measure "$baud"; then measured="$measured $baud"; else failed=1; fi
  stop_sim
done

# Medians of the runs, in milliseconds, and the table.
report() {
  local baud d
  echo "KD-R310 bench, $(date -u '+%Y-%m-%d %H:%M UTC'), median of $runs runs, times in ms"
  echo "Times run from the (first) call until the simulated printer, paced at the line rate, has the last byte"
  echo "(for a receipt: or until its last call has returned, whichever is later)."
  echo
  printf '%-34s %7s %7s %9s %9s %9s %7s  %s\n' "Receipt, 60 PrintNormal lines" baud bytes "line" \
    "service" "plain" ratio "target <= 1.05"
  for baud in $measured; do
    d=$work/$baud
    [ -f "$d/writer.txt" ] || continue
    awk -v baud="$baud" '
      function median(a, n,   i, j, t) {
        for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j-1] > a[j]; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t }
        return n % 2 ? a[(n+1)/2] : (a[n/2] + a[n/2+1]) / 2
      }
      function done(returned, last) { return returned > last ? returned : last }
      $1 == "receipt" { s[++ns] = (done($4, $5) - $3) / 1e6; bytes = $7 }
      $1 == "plain" { p[++np] = (done($4, $5) - $3) / 1e6 }
      END {
        so = median(s, ns); pl = median(p, np); r = so / pl
        printf "%-34s %7d %7d %9.1f %9.1f %9.1f %7.3f  %s\n", "", baud, bytes, bytes * 10000 / baud, so, pl, r,
               r <= 1.05 ? "PASS" : "MISS"
      }' "$d/client.txt" "$d/writer.txt"
  done
  echo
  printf '%-34s %7s %7s %9s %9s %9s %7s  %s\n' "One line after 3 s idle" baud bytes "line" "call" "wire" excess \
    "target wire <= 5 at 115200"
  for baud in $measured; do
    d=$work/$baud
    [ -f "$d/client.txt" ] || continue
    awk -v baud="$baud" '
      function median(a, n,   i, j, t) {
        for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j-1] > a[j]; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t }
        return n % 2 ? a[(n+1)/2] : (a[n/2] + a[n/2+1]) / 2
      }
      $1 == "idle" { c[++n] = ($4 - $3) / 1e6; w[n] = ($5 - $3) / 1e6; bytes = $7 }
      END {
        if (!n) exit
        wire = median(w, n)
        line = bytes * 10000 / baud
        printf "%-34s %7d %7d %9.2f %9.2f %9.2f %7.2f  %s\n", "", baud, bytes, line, median(c, n), wire, wire - line,
               baud == 115200 ? (wire <= 5 ? "PASS" : "MISS") : "-"
      }' "$d/client.txt"
  done
  echo
  printf '%-34s %7s %7s %9s %9s %9s %7s  %s\n' "PrintNormal, mean of the 60 calls" baud bytes "line" "call" \
    "longest" overhd "target overhead < 2 at 115200"
  for baud in $measured; do
    d=$work/$baud
    [ -f "$d/client.txt" ] || continue
    awk -v baud="$baud" '
      function median(a, n,   i, j, t) {
        for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j-1] > a[j]; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t }
        return n % 2 ? a[(n+1)/2] : (a[n/2] + a[n/2+1]) / 2
      }
      $1 == "receipt" { c[++n] = $8 / 60 / 1e6; m[n] = $9 / 1e6; bytes = $7 }
      END {
        if (!n) exit
        call = median(c, n); line = bytes / 60 * 10000 / baud; over = call - line
        printf "%-34s %7d %7.1f %9.2f %9.2f %9.2f %7.2f  %s\n", "", baud, bytes / 60, line, call, median(m, n), over,
               baud == 115200 ? (over < 2 ? "PASS" : "MISS") : "-"
      }' "$d/client.txt"
  done
  echo
  echo "line: the time of the bytes on the line (10 bits a byte); service: the receipt through the COM objects;"
  echo "plain: one WriteFile of the same bytes on the same port; call: until PrintNormal returned; wire: until the"
  echo "printer had the last byte; excess: wire minus line; overhead: call minus line (below 0: the call returns"
  echo "before its bytes are out)."
}
report
exit $failed
