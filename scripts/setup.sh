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
  # Only the PNG decoder's tests use libpng, as the reference they compare with.
  libpng-dev
  libglm-dev libeigen3-dev libopencv-dev
  libegl-dev libegl-mesa0 libgl1-mesa-dri libglew-dev libopengl-dev
  libgtk-3-dev libx11-dev libxext-dev xvfb xauth
  libturbojpeg0-dev
  libexpat1-dev libxml2-utils python3-scipy sox
  imagemagick python3-psd-tools
  locales
)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A locale whose decimal mark is a comma, so that the tests of numbers read
# and printed the same way in every locale run rather than skip.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  echo "setup: generating the de_DE.UTF-8 locale"
  "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8 ||
    echo "setup: the de_DE.UTF-8 locale could not be made; the tests that need it skip"
fi
