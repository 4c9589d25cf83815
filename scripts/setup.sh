#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need. Safe to run
# again: it installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libasio-dev rapidjson-dev librapidxml-dev libsodium-dev
  libngtcp2-dev libngtcp2-crypto-gnutls-dev libgnutls28-dev
  iproute2
  libyuv-dev
  libavcodec-dev libavutil-dev libswscale-dev libopus-dev libspeexdsp-dev
  libfreeimage-dev libcurl4-gnutls-dev zlib1g-dev
  libglm-dev libeigen3-dev libopencv-dev
  libgtk-3-dev libx11-dev libxext-dev xvfb xauth
  libturbojpeg0-dev
  libexpat1-dev libxml2-utils python3-scipy sox
  imagemagick python3-psd-tools
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
