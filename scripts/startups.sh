#!/usr/bin/env bash
# startups.sh [build dir] [count] [head start]: starts the program count times (default 50), each
# time on a fresh virtual 1920x1080 screen whose window manager (openbox) had the given head start
# in seconds (default 0.5), photographs the screen and checks the layout the user sees: the live
# view covers the screen and the tool bar lies along its bottom edge. Prints one line per start
# and then how many were broken; keeps a picture of each broken start.
# Needs Xvfb, openbox and ffmpeg (scripts/setup.sh installs them).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

W=1920
H=1080
BAR_Y=$((H - H / 13))

# pixel <raw rgb24 file> <x> <y>: "r g b" of one pixel.
pixel() {
  od -An -tu1 -j $((($3 * W + $2) * 3)) -N3 "$1" | xargs
}

# near <"r g b"> <r> <g> <b> <tolerance>
near() {
  local r g b
  read -r r g b <<<"$1"
  [ $((r > $2 ? r - $2 : $2 - r)) -le "$5" ] && [ $((g > $3 ? g - $3 : $3 - g)) -le "$5" ] &&
    [ $((b > $4 ? b - $4 : $4 - b)) -le "$5" ]
}

# layout <raw rgb24 file>: prints "ok" or what is wrong.
layout() {
  local shot="$1" corner bar gap
  # Top right: beside the upright picture the live view clears to the blackboard green.
  corner="$(pixel "$shot" $((W - 20)) 20)"
  # The save button, the bar's last, beside its icon: its translucent grey tile over the green.
  bar="$(pixel "$shot" $((W - 8)) $(((BAR_Y + H) / 2)))"
  # Where a bar laid out for 800x600 would lie: only the live view belongs there.
  gap="$(pixel "$shot" 400 580)"
  if ! near "$corner" 9 96 57 24; then
    echo "live view does not cover the screen (top right shows $corner)"
  elif ! near "$bar" 144 170 157 16; then
    echo "no tool bar at the bottom right (shows $bar)"
  elif ! near "$gap" 9 96 57 24; then
    echo "something over the picture at (400, 580) (shows $gap)"
  else
    echo ok
  fi
}

# once <program> <folder> <head start>: one start on the display this runs on. Waits up to 20 s for
# the right layout, then checks that it stays for 2 s more; prints "ok" or what was wrong.
once() {
  local program="$1" dir="$2" head="$3" ob app verdict="" i
  mkdir -p "$dir/home/.config"
  openbox >/dev/null 2>&1 &
  ob=$!
  sleep "$head"
  HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" "$program" >"$dir/log" 2>&1 &
  app=$!
  grab() {
    ffmpeg -loglevel error -y -f x11grab -video_size ${W}x${H} -i "$DISPLAY" -frames:v 1 \
      -f rawvideo -pix_fmt rgb24 "$dir/shot.rgb" </dev/null
  }
  for i in $(seq 1 40); do
    sleep 0.5
    grab && verdict="$(layout "$dir/shot.rgb")"
    [ "$verdict" = ok ] && break
  done
  if [ "$verdict" = ok ]; then
    sleep 2
    grab && verdict="$(layout "$dir/shot.rgb")"
  fi
  if [ "$verdict" != ok ]; then
    ffmpeg -loglevel error -y -f rawvideo -pix_fmt rgb24 -video_size ${W}x${H} -i "$dir/shot.rgb" \
      "$dir/broken.png" </dev/null || true
  fi
  rm -f "$dir/shot.rgb"
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  kill "$ob" 2>/dev/null || true
  wait "$ob" 2>/dev/null || true
  echo "$verdict"
}

if [ "${1:-}" = --once ]; then
  shift
  once "$@"
  exit 0
fi

build="$(cd "${1:-$root/build}" && pwd)"
count="${2:-50}"
head="${3:-0.5}"
program="$build/bin/quenrow"
[ -x "$program" ] || { echo "no program at $program: build first" >&2; exit 1; }
work="$(mktemp -d)"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb
broken=0
for n in $(seq 1 "$count"); do
  verdict="$(xvfb-run -a -s "-screen 0 ${W}x${H}x24 -nolisten tcp" \
    "$0" --once "$program" "$work/$n" "$head" | tail -n 1)"
  if [ "$verdict" = ok ]; then
    echo "start $n: ok"
    rm -rf "${work:?}/$n"
  else
    broken=$((broken + 1))
    echo "start $n: BROKEN: $verdict (picture: $work/$n/broken.png)"
  fi
done
echo "broken layouts: $broken of $count"
