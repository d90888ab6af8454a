#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, if any is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  python3-glad libegl-dev libgl-dev libgl1-mesa-dri libegl-mesa0 libglx-mesa0
  libgtest-dev libgmock-dev libcli11-dev libpng-dev nlohmann-json3-dev
  clang-14 libclang-rt-14-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  # The ffmpeg program: the tests make clips with it and decode vesk-render's videos.
  ffmpeg
  glslang-tools binutils mingw-w64 wine64
  # OpenCV's background subtractors, the peers of the keying benchmark only.
  libopencv-video-dev
  # vesk-live: its window, panel and cameras, and the window tests (Xvfb, xdotool).
  libglfw3-dev libimgui-dev libavdevice-dev libx11-dev xvfb xauth xdotool
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
