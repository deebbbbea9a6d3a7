#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12. Does nothing when all is there.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qtbase5-dev qtmultimedia5-dev libqt5multimedia5-plugins libqt5svg5-dev
  libqzxing-dev libzxing-dev
  xvfb xauth openbox xdotool libgl1-mesa-dri libxcb1-dev
  fonts-dejavu-core fonts-wqy-microhei qttranslations5-l10n
  ffmpeg zlib1g-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-tools
  libbenchmark-dev libyuv-dev
  imagemagick
)

missing=()
for p in "${packages[@]}"; do
  # Compared as a whole: grep -q closing the pipe early would fail it under pipefail.
  [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Missing packages (${missing[*]}): run as root or install sudo." >&2; exit 1; }
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  # Passed through env: sudo drops the caller's environment, and a prompt would stall the install.
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
