#!/usr/bin/env bash
# capturegap.sh <build dir> [seconds]: runs bench_capturegap full screen on a virtual 1920x1080
# display with a window manager, as the program runs for a user.
set -euo pipefail
build="${1:?build dir}"
export XDG_RUNTIME_DIR="$(mktemp -d)"
export QT_QPA_PLATFORM=xcb
xvfb-run -a -s '-screen 0 1920x1080x24 -nolisten tcp' \
  bash -c 'openbox >/dev/null 2>&1 & sleep 2; "$0" "$1" 2>/dev/null' "$build/bin/bench_capturegap" "${2:-10}"
