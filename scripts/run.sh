#!/usr/bin/env bash
# run.sh: installs what is missing, builds, and starts the program full screen on a plugged-in
# document camera, or on the simulated one when there is none (REZERUDUD_CAMERA=sim or real
# decides instead). Without a display it runs on a virtual one (Xvfb with a window manager).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
dir="$("$root/scripts/build.sh" | tail -n 1)"
# The camera library says at start which camera it shows, in a line "RezeruDud: ...".
echo "Camera: REZERUDUD_CAMERA=${REZERUDUD_CAMERA:-auto}; the program's \"RezeruDud:\" line below says which one it shows."
if [ -n "${DISPLAY:-}" ]; then
  exec "$dir/bin/quenrow" "$@"
fi
echo "No DISPLAY: starting on a virtual screen (Xvfb)."
exec xvfb-run -a -s '-screen 0 1920x1080x24 -nolisten tcp' \
  bash -c 'openbox & exec "$0" "$@"' "$dir/bin/quenrow" "$@"
