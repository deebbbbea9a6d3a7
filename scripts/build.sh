#!/usr/bin/env bash
# build.sh [address|thread]: configures and builds into build/ (or build-asan/, build-tsan/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
sanitize="${1:-}"
case "$sanitize" in
  "") dir="$root/build" ;;
  address) dir="$root/build-asan" ;;
  thread) dir="$root/build-tsan" ;;
  *) echo "unknown sanitizer: $sanitize" >&2; exit 2 ;;
esac
bench=ON
[ -z "$sanitize" ] || bench=OFF
cmake -S "$root" -B "$dir" -DSANITIZE="$sanitize" -DBUILD_BENCHMARKS=$bench >&2
cmake --build "$dir" -j"$(nproc)" >&2
echo "$dir"
