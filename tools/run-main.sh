#!/usr/bin/env bash
# The main job: installs what is missing, builds the module and the tools, and
# renders the built-in performer clip through VeskGoo into out/: PNG frames, a
# contact sheet, an MP4 video and a GIF, all from one render.
set -euo pipefail
cd "$(dirname "$0")/.."

# Only what building and rendering need; the test command installs the rest.
bash tools/install-deps.sh --main
cmake -G Ninja -S . -B build -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF
cmake --build build
./build/bin/vesk-render -y --module build/effect/VeskGoo.so \
  --out out --out out/vesk_goo.mp4 --out out/vesk_goo.gif "$@"
