#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need.
# Idempotent and quiet: packages already present are skipped.
set -euo pipefail

PKGS=(
  build-essential g++ cmake ninja-build ccache mold pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-svg-dev
  qt6-declarative-dev qt6-datavisualization-dev
  libqcustomplot-dev libzip-dev libglib2.0-dev libx11-dev libxcb1-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  python3 python3-olefile libgsf-bin libgsf-1-dev libmodbus-dev socat universal-ctags
  clang libclang-rt-14-dev
  xvfb xauth fonts-dejavu-core xdotool x11-utils imagemagick
)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
