#!/usr/bin/env bash
# Answers message boxes as an operator would: for each CAPTION=KEY, in order, waits for a
# visible window with that caption and presses the key in it (y Yes, n No). The key goes
# through the X test extension to the focused box: a key sent to the window itself
# leaves its release undelivered once the box has closed, and Wine then takes the key
# as still held for the next box.
set -u
for pair in "$@"; do
  caption=${pair%=*} key=${pair##*=}
  window=$(timeout 30 xdotool search --sync --onlyvisible --name "^${caption}\$" | head -n 1)
  [ -n "$window" ] || { echo "no box '$caption'"; exit 1; }
  sleep 0.7  # the box takes a moment before it takes keys
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key "$key" 2>/dev/null
  echo "answered '$caption' with $key"
  # wait until the box has gone before looking for the next one
  for _ in $(seq 100); do xdotool search --onlyvisible --name "^${caption}\$" >/dev/null 2>&1 || break; sleep 0.05; done
done
