#!/usr/bin/env bash
# test.sh [address|thread]: installs what is missing, builds, and runs the whole suite under Xvfb.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
dir="$("$root/scripts/build.sh" "${1:-}" | tail -n 1)"

export XDG_RUNTIME_DIR="$(mktemp -d)"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb
case "${1:-}" in
  address) export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" ;;
  # Qt is not built for TSan: accesses made inside its libraries are not judged, ours are.
  thread) export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$root/tests/tsan.supp" ;;
esac
cd "$dir"
xvfb-run -a -s '-screen 0 1920x1080x24 -nolisten tcp' \
  ctest --output-on-failure -j"$(nproc)" --timeout 600
