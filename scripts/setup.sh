#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12. Does nothing when all is there.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qtbase5-dev qtmultimedia5-dev libqt5multimedia5-plugins libqt5svg5-dev
  libqzxing-dev libzxing-dev
  xvfb xauth openbox xdotool libgl1-mesa-dri libxcb1-dev
  fonts-dejavu-core fonts-wqy-microhei
  ffmpeg
  libbenchmark-dev libyuv-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
