#!/usr/bin/env bash
# The main job: installs what is missing, builds the module and the tools, and
# renders the built-in performer clip through VeskGoo into out/ (PNG frames
# and a contact sheet).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -G Ninja -S . -B build -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF
cmake --build build
./build/tools/vesk-render --module build/effect/VeskGoo.so --out out "$@"
