#!/usr/bin/env bash
# The bench: a 60-line receipt through the COM objects under Wine against the simulated
# printer paced at the line rate, beside a plain writer of the very same bytes on the same
# line, at each baud rate; then one short line after 3 s idle. It runs on two lines: the
# bare pty (it takes some 20 KB before a writer waits) and a line like a real port, where
# the preloaded line pacer gives the pty a 16-byte transmit FIFO that empties at the line
# rate, so a write completes when its bytes are sent. On that line it also times events:
# status blocks and CTS changes from the printer to StatusUpdateEvent in the application,
# idle and while 20-line receipts are printing. Prints tables of figures with PASS or MISS
# beside each target; it does not fail on a missed target.
#   run_bench.sh [BUILD] [--runs N] [--bauds "9600 115200"] [--changes N] [--quiet S]
#                [--receipts-only]
# Then the five receipts of tools/bench/bench_receipts.h through the 32-bit module and,
# when build/win64 has it, the 64-bit one, on both lines at each baud rate: the bytes of
# each against the careful count (the fewest bytes for its paper, computed by the client
# from the paper it expects) and its time to paper against the careful bytes' line time.
# --receipts-only runs just that phase.
# Each receipt figure is the median of N runs (default 3); each event figure is taken over
# N changes of each kind (default 24). KD_KEEP_BENCH_FILES=1 keeps the work folder
# (results, arrival logs, recorded bytes, the printer's log of what it sent);
# KD_BENCH_FIFO=N gives the paced line an N-byte FIFO instead of 16. --quiet S opens the
# idle event phase with eight status blocks, each after S seconds of silence (S = 40 shows
# that an idle port hears the printer at once), reported as the quiet phase.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=build runs=3 bauds="9600 115200" changes=24 quiet=0 quiet_changes=8 receipts_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --changes) changes=$(( ($2 + 1) / 2 * 2 )); shift 2 ;;  # even: each run ends as it began
    --bauds) bauds=$2; shift 2 ;;
    --quiet) quiet=$2; shift 2 ;;
    --receipts-only) receipts_only=1; shift ;;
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
# The line pacer, built for both word sizes under the dynamic loader's $LIB names (Wine's
# serial code runs in the 32-bit process); it acts only where KD_LINE_FIFO is set.
pacer=$work/pacer
for lib in x86_64-linux-gnu:-m64 i386-linux-gnu:-m32; do
  mkdir -p "$pacer/lib/${lib%%:*}"
  gcc "${lib##*:}" -O2 -Wall -Wextra -Werror -shared -fPIC -o "$pacer/lib/${lib%%:*}/libkd_line_pacer.so" \
    "$root/tools/bench/kd_line_pacer.c" -ldl -lpthread
done
export LD_PRELOAD="$host/modem/\$LIB/libkd_modem_lines.so $pacer/\$LIB/libkd_line_pacer.so"

# A Wine program with its output in a file (a pipe would hold the command for seconds),
# stopped if it runs past its time. It runs in the background so that an interrupt
# reaches the clean-up at once (timeout puts the program in a process group of its own).
run_wine() {
  start_wine "$@"
  end_wine
}
start_wine() {
  local limit=$1 out=$2
  shift 2
  wine_out=$out
  timeout -k 5 "$limit" wine "$@" > "$out" 2>&1 &
  wine_pid=$!
}
end_wine() {
  local status=0
  wait "$wine_pid" || status=$?
  wine_pid=
  [ "$status" = 0 ] || echo "exit $status" >> "$wine_out"
}

# Waits up to $2 seconds for a line matching $3 in the file $1.
wait_line() {
  local file=$1 seconds=$2 pattern=$3
  for _ in $(seq $((seconds * 20))); do
    grep -q "$pattern" "$file" 2>/dev/null && return 0
    [ -n "$wine_pid" ] && ! kill -0 "$wine_pid" 2>/dev/null && return 1
    sleep 0.05
  done
  return 1
}

# With --quiet S: eight changes of the paper sensor, each after S seconds of silence on
# the line, before the idle phase's other changes.
quiet_changes() {
  local i
  for i in $(seq "$quiet_changes"); do
    sleep "$quiet"
    if [ $((i % 2)) = 1 ]; then echo "paper near" >&3; else echo "paper ok" >&3; fi
  done
  sleep 0.3
}

# N changes of the paper sensor (a status block each), then N of CTS, through the
# printer's control FIFO on descriptor 3.
change_state() {
  local i
  for i in $(seq "$changes"); do
    if [ $((i % 2)) = 1 ]; then echo "paper near" >&3; else echo "paper ok" >&3; fi
    sleep 0.15
  done
  for i in $(seq "$changes"); do
    if [ $((i % 2)) = 1 ]; then echo offline >&3; else echo online >&3; fi
    sleep 0.2
  done
  sleep 0.3
}

# The bytes of the first receipt as the printer received them.
receipt_bytes() {
  local d=$1 offset count
  read -r offset count < <(awk '$1 == "receipt" && $2 == 1 { print $6, $7 }' "$d/client.txt")
  tail -c +"$((offset + 1))" "$d/received.bin" | head -c "$count" > "$d/receipt.bin"
  [ "$(stat -c %s "$d/receipt.bin")" = "$count" ] && [ "$count" -gt 0 ]
}

# Every receipt run sent the same bytes as the first (compared in place: a pipe from tail
# would end in SIGPIPE once head has its bytes, which pipefail counts as a difference).
same_receipts() {
  local d=$1 offset count
  while read -r offset count; do
    [ "$count" = "$(stat -c %s "$d/receipt.bin")" ] || return 1
    cmp -s -i "$offset:0" -n "$count" "$d/received.bin" "$d/receipt.bin" || return 1
  done < <(awk '$1 == "receipt" { print $6, $7 }' "$d/client.txt")
}

failed=0
# measure LINE BAUD: LINE is pty (the bare pty) or uart (the paced 16-byte FIFO, and the
# event phase).
measure() {
  local line=$1 baud=$2 d=$work/$1/$2 events=()
  mkdir -p "$d/modem" "$d/events"
  "$host/kd-r310-sim" --link "$WINEPREFIX/dosdevices/com3" --baud "$baud" --identity KELDAR \
    --record "$d/received.bin" --arrivals "$d/arrivals.txt" --modem-dir "$d/modem" --ready "$d/ready" \
    --control "$d/control" --sent "$d/sent.txt" &
  sim_pid=$!
  for _ in $(seq 200); do [ -f "$d/ready" ] && break; sleep 0.05; done
  [ -f "$d/ready" ] || { echo "the simulated printer did not start"; return 1; }
  export KD_MODEM_DIR=$d/modem
  if [ "$line" = uart ]; then export KD_LINE_FIFO=${KD_BENCH_FIFO:-16}; events=("$(winpath "$d/events")"); else unset KD_LINE_FIFO; fi
  # Generous bounds: a slow service object at 9600 baud needs about 4 s a receipt.
  start_wine $((120 + 20 * runs + changes * 2 + quiet * quiet_changes)) "$d/client.out" 'C:\bench\kd_bench_client.exe' "Bench$baud" \
    "$(winpath "$d/arrivals.txt")" "$(winpath "$d/client.txt")" "$runs" "${events[@]}"
  if [ "$line" = uart ] && wait_line "$d/client.txt" $((60 + 20 * runs)) '^events idle'; then
    exec 3> "$d/control"
    [ "$quiet" -gt 0 ] && quiet_changes
    change_state
    touch "$d/events/BUSY"
    if wait_line "$d/client.txt" 30 '^busy '; then change_state; fi
    exec 3>&-
  fi
  touch "$d/events/BUSY" "$d/events/STOP"
  end_wine
  if ! grep -q '^end' "$d/client.txt" 2>/dev/null; then
    echo "$baud baud: the POS application did not finish:"
    cat "$d/client.txt" "$d/client.out" 2>/dev/null | tr -d '\r' | grep -v '^receipt\|^idle\|^event\|^busy' | head -20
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

# The five receipts through the module of word size $1 on line $2 at $3 baud.
measure_receipts() {
  local bits=$1 line=$2 baud=$3 d=$work/receipts/$1/$2/$3 prefix=$WINEPREFIX loader
  mkdir -p "$d/modem"
  loader=$("$root/tools/wine-prefix.sh" loader "$bits")
  "$host/kd-r310-sim" --link "$prefix/dosdevices/com3" --baud "$baud" --identity KELDAR \
    --record "$d/received.bin" --arrivals "$d/arrivals.txt" --modem-dir "$d/modem" --ready "$d/ready" &
  sim_pid=$!
  for _ in $(seq 200); do [ -f "$d/ready" ] && break; sleep 0.05; done
  [ -f "$d/ready" ] || { echo "the simulated printer did not start"; return 1; }
  export KD_MODEM_DIR=$d/modem
  if [ "$line" = uart ]; then export KD_LINE_FIFO=${KD_BENCH_FIFO:-16}; else unset KD_LINE_FIFO; fi
  wine_out=$d/client.out
  WINEPREFIX=$prefix WINEARCH=win$bits timeout -k 5 $((120 + 60 * runs)) "$loader" 'C:\bench\kd_bench_client.exe' \
    receipts "Bench$baud" \
    "$(winpath "$d/arrivals.txt")" "$(winpath "$d/client.txt")" "$runs" > "$wine_out" 2>&1 &
  wine_pid=$!
  end_wine
  stop_sim
  if ! grep -q '^end' "$d/client.txt" 2>/dev/null; then
    echo "$bits-bit, $line, $baud baud: the receipts did not finish:"
    cat "$d/client.txt" "$d/client.out" 2>/dev/null | tr -d '\r' | grep -v '^set' | head -20
    return 1
  fi
}

# The 64-bit module gets a win64 prefix of its own in place of the 32-bit one (a prefix
# takes more than a gigabyte).
receipt_bits=32
[ -f "$build/win64/KeldarPrinter.dll" ] && [ -f "$build/win64/tools/bench/kd_bench_client.exe" ] && receipt_bits="32 64"
use_prefix64() {
  timeout 20 wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  local template64=$build/win64/wine-template
  WINEARCH=win64 timeout 300 "$root/tools/wine-prefix.sh" template "$template64" 64
  "$root/tools/wine-prefix.sh" new "$template64" "$WINEPREFIX"
  timeout 300 "$root/tools/wine-prefix.sh" install "$WINEPREFIX" "$build/win64/KeldarPrinter.dll" "$work/bench.reg"
  mkdir -p "$WINEPREFIX/drive_c/bench"
  cp "$build/win64/tools/bench/kd_bench_client.exe" "$WINEPREFIX/drive_c/bench/"
}

lines="pty uart"
if [ "$receipts_only" = 0 ]; then
  for line in $lines; do
    for baud in $bauds; do
      if ! measure "$line" "$baud"; then failed=1; rm -f "$work/$line/$baud/writer.txt"; fi
      stop_sim
    done
  done
fi
for bits in $receipt_bits; do
  [ "$bits" = 64 ] && use_prefix64
  for line in $lines; do
    for baud in $bauds; do
      measure_receipts "$bits" "$line" "$baud" || { failed=1; rm -f "$work/receipts/$bits/$line/$baud/client.txt"; }
      stop_sim
    done
  done
done
unset KD_LINE_FIFO

# Medians of the runs, in milliseconds, and the tables.
awk_median='
  function median(a, n,   i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j-1] > a[j]; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t }
    return n % 2 ? a[(n+1)/2] : (a[n/2] + a[n/2+1]) / 2
  }'
line_name() { if [ "$1" = uart ]; then echo "${KD_BENCH_FIFO:-16}-byte FIFO"; else echo "bare pty"; fi; }
report() {
  local line baud d
  echo "KD-R310 bench, $(date -u '+%Y-%m-%d %H:%M UTC'), median of $runs runs, times in ms"
  echo "Times run from the (first) call until the simulated printer, paced at the line rate, has the last byte"
  echo "(for a receipt: or until its last call has returned, whichever is later). Lines: the bare pty takes"
  echo "~20 KB before a writer waits; the 16-byte FIFO takes a write's bytes at the line rate, as a UART does."
  echo
  printf '%-30s %-12s %7s %7s %9s %9s %9s %7s  %s\n' "Receipt, 60 PrintNormal lines" line baud bytes "line" \
    "service" "plain" ratio "target <= 1.02"
  for line in $lines; do
    for baud in $bauds; do
      d=$work/$line/$baud
      [ -f "$d/writer.txt" ] || continue
      awk -v baud="$baud" -v name="$(line_name "$line")" "$awk_median"'
        function done(returned, last) { return returned > last ? returned : last }
        $1 == "receipt" { s[++ns] = (done($4, $5) - $3) / 1e6; bytes = $7 }
        $1 == "plain" { p[++np] = (done($4, $5) - $3) / 1e6 }
        END {
          so = median(s, ns); pl = median(p, np); r = so / pl
          printf "%-30s %-12s %7d %7d %9.1f %9.1f %9.1f %7.3f  %s\n", "", name, baud, bytes, bytes * 10000 / baud, so,
                 pl, r, r <= 1.02 ? "PASS" : "MISS"
        }' "$d/client.txt" "$d/writer.txt"
    done
  done
  echo
  printf '%-30s %-12s %7s %7s %9s %9s %9s %7s  %s\n' "One line after 3 s idle" line baud bytes "line" "call" \
    "wire" excess "target wire <= 5 at 115200"
  for line in $lines; do
    for baud in $bauds; do
      d=$work/$line/$baud
      [ -f "$d/writer.txt" ] || continue
      awk -v baud="$baud" -v name="$(line_name "$line")" "$awk_median"'
        $1 == "idle" { c[++n] = ($4 - $3) / 1e6; w[n] = ($5 - $3) / 1e6; bytes = $7 }
        END {
          if (!n) exit
          wire = median(w, n)
          line = bytes * 10000 / baud
          printf "%-30s %-12s %7d %7d %9.2f %9.2f %9.2f %7.2f  %s\n", "", name, baud, bytes, line, median(c, n), wire,
                 wire - line, baud == 115200 ? (wire <= 5 ? "PASS" : "MISS") : "-"
        }' "$d/client.txt"
    done
  done
  echo
  printf '%-30s %-12s %7s %7s %9s %9s %9s %7s  %s\n' "PrintNormal, mean of 60 calls" line baud bytes "line" "call" \
    "longest" overhd "target overhead < 2 at 115200"
  for line in $lines; do
    for baud in $bauds; do
      d=$work/$line/$baud
      [ -f "$d/writer.txt" ] || continue
      awk -v baud="$baud" -v name="$(line_name "$line")" "$awk_median"'
        $1 == "receipt" { c[++n] = $8 / 60 / 1e6; m[n] = $9 / 1e6; bytes = $7 }
        END {
          if (!n) exit
          call = median(c, n); line = bytes / 60 * 10000 / baud; over = call - line
          printf "%-30s %-12s %7d %7.1f %9.2f %9.2f %9.2f %7.2f  %s\n", "", name, baud, bytes / 60, line, call,
                 median(m, n), over, baud == 115200 ? (over < 2 ? "PASS" : "MISS") : "-"
        }' "$d/client.txt"
    done
  done
  echo
  printf "%-30s %-8s %7s %5s %5s %7s %7s %7s  %s\n" "Event latency ($(line_name uart))" phase baud count lost median \
    maximum "block" "target median <= 5, max <= 20"
  for baud in $bauds; do
    d=$work/uart/$baud
    [ -f "$d/sent.txt" ] && [ -f "$d/client.txt" ] || continue
    for kind in status lines; do
      phases="idle busy"
      [ "$kind" = status ] && [ "$quiet" -gt 0 ] && phases="quiet idle busy"
      for phase in $phases; do
        awk -v baud="$baud" -v kind="$kind" -v phase="$phase" -v quiet="$quiet" -v quietCount="$quiet_changes" \
          "$awk_median"'
          # First the log of what the printer sent, then the results of the application.
          FNR == 1 { file++ }
          file == 1 && $2 == kind { sent[++ns] = $1 }
          file == 2 && $1 == "events" { begin[$2] = $3 }
          file == 2 && $1 == "event" {
            isPower = $3 >= 2001 && $3 <= 2004
            isPaper = $3 >= 24 && $3 <= 26
            if ((kind == "lines" && isPower) || (kind == "status" && isPaper)) ev[++ne] = $2
          }
          END {
            if (!("idle" in begin) || (phase != "quiet" && !(phase in begin))) exit
            from = phase == "busy" ? begin["busy"] : begin["idle"]
            to = phase != "busy" && ("busy" in begin) ? begin["busy"] : 9e18
            # With --quiet, the idle phase opens with the changes after silence: they are
            # the quiet phase, and the idle phase is the rest.
            skip = kind == "status" && quiet > 0 ? quietCount : 0
            k = 1; n = 0; lost = 0; seen = 0
            for (i = 1; i <= ns; i++) {
              if (sent[i] < begin["idle"]) continue
              while (k <= ne && ev[k] < sent[i]) k++
              hit = k <= ne && (i == ns || ev[k] < sent[i + 1])
              inPhase = sent[i] >= from && sent[i] < to
              if (inPhase && phase != "busy") { seen++; inPhase = phase == "quiet" ? seen <= skip : seen > skip }
              if (inPhase) { if (hit) l[++n] = (ev[k] - sent[i]) / 1e6; else lost++ }
              if (hit) k++
            }
            title = kind == "status" ? "status block to event" : "CTS change to event"
            block = kind == "status" ? 4 * 10000 / baud : 0
            if (!n) { printf "%-30s %-8s %7d %5d %5d  MISS\n", title, phase, baud, 0, lost; exit }
            mx = 0; for (i = 1; i <= n; i++) if (l[i] > mx) mx = l[i]
            md = median(l, n)
            verdict = (md <= 5 && mx <= 20 && n >= 20 && !lost) ? "PASS" : "MISS"
            if (phase == "quiet") {
              # All but the slowest within 10 ms: the second largest.
              second = 0; top = 0
              for (i = 1; i <= n; i++) { if (l[i] == mx) top++; else if (l[i] > second) second = l[i] }
              if (top > 1) second = mx
              verdict = (n == quietCount && !lost && second <= 10) ? "PASS" : "MISS"
              verdict = verdict " (each after " quiet " s of silence: all but the slowest <= 10)"
            }
            printf "%-30s %-8s %7d %5d %5d %7.2f %7.2f %7.2f  %s\n", title, phase, baud, n, lost, md, mx, block, verdict
          }' "$d/sent.txt" "$d/client.txt"
      done
    done
  done
  echo
  echo "line: the time of the bytes on the line (10 bits a byte); service: the receipt through the COM objects;"
  echo "plain: one WriteFile of the same bytes on the same port; call: until PrintNormal returned; wire: until the"
  echo "printer had the last byte; excess: wire minus line; overhead: call minus line (below 0: the call returns"
  echo "before its bytes are out). Event latency: from the moment the printer had written the status block (so"
  echo "after its own line time, block) or changed CTS until StatusUpdateEvent reached the application, over the"
  echo "count of changes paired with their event (lost: changes without one); busy: while 20-line receipts print."
}
report_receipts() {
  local bits line baud d
  echo
  echo "The five receipts: bytes on the line (median of $runs runs) against the careful count, and time to paper"
  echo "(from the first call until the printer had the last byte) against the careful bytes' line time"
  printf '%-26s %4s %-12s %7s %6s %7s %6s %9s %9s %6s  %s\n' receipt bits line baud bytes careful ratio "ms" \
    "line ms" ratio "targets <= 1.05"
  for bits in $receipt_bits; do
    for line in $lines; do
      for baud in $bauds; do
        d=$work/receipts/$bits/$line/$baud
        [ -f "$d/client.txt" ] || continue
        awk -v baud="$baud" -v bits="$bits" -v name="$(line_name "$line")" "$awk_median"'
          $1 == "set" { key = $2; if (!(key in n)) order[++keys] = key; n[key]++
                        b[key, n[key]] = $8; t[key, n[key]] = ($6 - $4) / 1e6; careful[key] = $9 }
          END {
            for (k = 1; k <= keys; k++) {
              key = order[k]
              delete bb; delete tt
              for (i = 1; i <= n[key]; i++) { bb[i] = b[key, i]; tt[i] = t[key, i] }
              bytes = median(bb, n[key]); ms = median(tt, n[key])
              lineMs = careful[key] * 10000 / baud
              br = bytes / careful[key]; tr = ms / lineMs
              printf "%-26s %4d %-12s %7d %6d %7d %6.3f %9.1f %9.1f %6.3f  %s\n", key, bits, name, baud, bytes,
                     careful[key], br, ms, lineMs, tr, (br <= 1.05 ? "bytes PASS" : "bytes MISS") ", " \
                     (tr <= 1.05 ? "time PASS" : "time MISS")
            }
          }' "$d/client.txt"
      done
    done
  done
}

[ "$receipts_only" = 0 ] && report
report_receipts
exit $failed
