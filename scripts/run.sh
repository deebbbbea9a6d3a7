#!/usr/bin/env bash
# run.sh: installs what is missing, builds, and starts the program full screen on the simulated
# document camera. Without a display it runs on a virtual one (Xvfb with a window manager).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
dir="$("$root/scripts/build.sh" | tail -n 1)"
if [ -n "${DISPLAY:-}" ]; then
  exec "$dir/bin/quenrow" "$@"
fi
echo "No DISPLAY: starting on a virtual screen (Xvfb)."
exec xvfb-run -a -s '-screen 0 1920x1080x24 -nolisten tcp' \
  bash -c 'openbox & exec "$0" "$@"' "$dir/bin/quenrow" "$@"
