#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, if any is
# missing. With --main only what the main job needs (build the modules and
# programs, render a clip); with --list the packages are printed, not installed.
#
#   tools/install-deps.sh [--main] [--list]
set -euo pipefail

# Building the modules and our programs, and rendering with vesk-render.
main_packages=(
  build-essential cmake ninja-build pkg-config
  python3-glad libegl-dev libgl-dev libgl1-mesa-dri libegl-mesa0 libglx-mesa0
  libcli11-dev libpng-dev nlohmann-json3-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  # vesk-live: its window, panel and cameras.
  libglfw3-dev libimgui-dev libavdevice-dev libx11-dev
)
# The tests on top: test framework, sanitizer and fuzzer runtime, the ffmpeg
# program (the tests make clips with it and decode vesk-render's videos), the
# offline GLSL check, the Windows cross build and wine, the window tests.
test_packages=(
  libgtest-dev libgmock-dev
  clang-14 libclang-rt-14-dev
  ffmpeg
  glslang-tools binutils mingw-w64 wine64
  # OpenCV's background subtractors, the peers of the keying benchmark only.
  libopencv-video-dev
  xvfb xauth xdotool
)

mainOnly=0
listOnly=0
for arg in "$@"; do
  case $arg in
    --main) mainOnly=1 ;;
    --list) listOnly=1 ;;
    *) echo "usage: $0 [--main] [--list]" >&2; exit 2 ;;
  esac
done
packages=("${main_packages[@]}")
[ "$mainOnly" = 1 ] || packages+=("${test_packages[@]}")
if [ "$listOnly" = 1 ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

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
