#!/usr/bin/env bash
# idle.sh <build dir> [seconds]: CPU used by the full-screen program while nobody touches it, once
# with no camera (nothing but its idle threads: GUI, stroke painter, Qt's own) and, side by side,
# with the simulated camera delivering 30 frames a second. Reads /proc, per thread.
set -euo pipefail
build="${1:?build dir}"
seconds="${2:-10}"
if [ -z "${IDLE_ON_XVFB:-}" ]; then
  export XDG_RUNTIME_DIR="$(mktemp -d)" IDLE_ON_XVFB=1
  exec xvfb-run -a -s '-screen 0 1920x1080x24 -nolisten tcp' bash "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb
home="$(mktemp -d)"
# Full screen, as a user sees it: without a window manager the window stays at 800x600.
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true' EXIT
sleep 1.5

measure() { # label, then environment assignments
  local label="$1"; shift
  env "$@" HOME="$home" "$build/bin/quenrow" >/dev/null 2>&1 &
  local pid=$!
  sleep 3
  declare -A before
  for t in /proc/$pid/task/*; do
    read -r -a f < <(sed 's/.*) //' "$t/stat")
    before[$(cat "$t/comm")]=$(( ${f[11]} + ${f[12]} + ${before[$(cat "$t/comm")]:-0} ))
  done
  read -r -a p0 < <(sed 's/.*) //' /proc/$pid/stat)
  sleep "$seconds"
  read -r -a p1 < <(sed 's/.*) //' /proc/$pid/stat)
  local ticks=$(( p1[11] + p1[12] - p0[11] - p0[12] ))
  local hz; hz=$(getconf CLK_TCK)
  printf '%-28s %3d threads, CPU %6.2f %% of one core over %ss\n' "$label" \
    "$(ls /proc/$pid/task | wc -l)" "$(awk -v t="$ticks" -v h="$hz" -v s="$seconds" 'BEGIN { print 100 * t / h / s }')" "$seconds"
  declare -A after
  for t in /proc/$pid/task/*; do
    read -r -a f < <(sed 's/.*) //' "$t/stat")
    after[$(cat "$t/comm")]=$(( ${f[11]} + ${f[12]} + ${after[$(cat "$t/comm")]:-0} ))
  done
  for name in "${!after[@]}"; do
    local used=$(( after[$name] - ${before[$name]:-0} ))
    [ "$used" -gt 0 ] && printf '    thread %-18s %6.2f %%\n' "$name" "$(awk -v t="$used" -v h="$hz" -v s="$seconds" 'BEGIN { print 100 * t / h / s }')"
  done
  # Every mark model (still view, the compare page's four views and its overlay) and the live view
  # own a stroke painter; each must sleep until it has work.
  printf '    stroke painters: %d\n' "$(cat /proc/$pid/task/*/comm | grep -c WorkThread || true)"
  if [ -n "${IDLE_STRACE:-}" ] && command -v strace >/dev/null; then
    # strace shows each thread's wait in progress once when it attaches; anything more is a wake-up.
    local threads lines
    threads=$(ls /proc/$pid/task | wc -l)
    lines=$(timeout 5 strace -f -qq -p "$pid" 2>&1 | grep -c . || true)
    printf '    system calls made by any thread in 5 s: %d\n' "$(( lines - threads ))"
  fi
  kill "$pid"; wait "$pid" 2>/dev/null || true
}

measure "no camera (idle)" REZERUDUD_CAMERA=sim REZERUDUD_CAMERAS=0
[ -n "${IDLE_ONLY:-}" ] || measure "camera at 30 fps" REZERUDUD_CAMERA=sim REZERUDUD_CAMERAS=1 REZERUDUD_FPS=30
