#!/usr/bin/env bash
# Frame rate of the real game window at each graphics level: the autopilot plays the city at
# 1280x720 on a private Xvfb (Mesa's software renderer), the F3 overlay is opened, and the frame
# figures it logs each second are read back: frames per second, the resolution scale drawn at,
# the main thread's and the other (GL driver) threads' CPU milliseconds a frame. Prints the
# median of the settled seconds per level. Needs xvfb and xdotool.
# Usage: [GAME=EXECUTABLE] bench/window_fps.sh [BUILD_DIR] [SECONDS] [CORES] [LEVELS]
#   e.g. bench/window_fps.sh build/release 30 13,14 "0 1 2 3"
set -u
build=${1:-build/release} secs=${2:-30} cores=${3:-13,14} levels=${4:-0 1 2 3}
game=${GAME:-$build/app/citygame}
[ -x "$game" ] || { echo "no $game: build the release preset first" >&2; exit 2; }
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "needs: apt-get install -y xvfb xdotool" >&2; exit 2; }
work=$(mktemp -d)
disp=:$((200 + RANDOM % 100))
# The X server shows every frame (the swap's copy): it runs on the measured cores too.
taskset -c "$cores" Xvfb "$disp" -screen 0 1280x720x24 -nolisten tcp >"$work/xvfb.log" 2>&1 & xpid=$!
trap 'kill $xpid 2>/dev/null; rm -rf "$work"' EXIT
sleep 1.5
names=(low medium high ultra)
printf '%-7s %6s %6s %8s %8s %s\n' level fps scale main_ms other_ms seconds
for level in $levels; do
  data=$work/data-$level log=$work/game-$level.log
  mkdir -p "$data"
  DISPLAY=$disp LP_NUM_THREADS=2 taskset -c "$cores" "$game" --autopilot --graphics "$level" --window 1280x720 \
    --seconds "$secs" --data-dir "$data" >"$log" 2>&1 & gpid=$!
  # Open the overlay once the window is up (the pointer over it gives it the keyboard).
  for _ in $(seq 1 40); do
    wid=$(DISPLAY=$disp xdotool search --onlyvisible --class . 2>/dev/null | head -1)
    [ -n "$wid" ] && break
    sleep 0.25
  done
  sleep 2
  DISPLAY=$disp xdotool windowfocus --sync "$wid" mousemove --window "$wid" 640 360 key F3 2>/dev/null
  wait "$gpid"
  # The first seconds settle (the city loads, the governor steps); the rest are measured.
  grep -o 'frame: .*' "$log" | tail -n +6 |
    sed -E 's/frame: ([0-9.]+) fps, scale ([0-9.]+), main thread ([0-9.]+) ms, other threads ([0-9.]+) ms/\1 \2 \3 \4/' |
    sort -n -k1,1 | awk -v name="${names[$level]}" '
      { fps[NR] = $1; scale[NR] = $2; main[NR] = $3; other[NR] = $4 }
      END {
        if (NR == 0) { printf "%-7s no frame figures logged\n", name; exit }
        m = int((NR + 1) / 2)
        printf "%-7s %6.1f %6.2f %8.2f %8.2f %d\n", name, fps[m], scale[m], main[m], other[m], NR
      }'
done
