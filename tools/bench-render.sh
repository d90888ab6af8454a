#!/usr/bin/env bash
# Frames per second of vesk-render on a 10 s 720p clip with alpha at the
# default settings: render alone, and render plus H.264 encoding. The clip is
# the built-in performer written once as ProRes 4444 through the pass-through
# module. Not part of CI: it takes minutes on a software renderer.
#   bash tools/bench-render.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

render="$build/bin/vesk-render"
"$render" --quiet --module "$build/passthrough/VeskPassThrough.so" --size 1280x720 --fps 24 --frames 240 \
  --out "$work/clip.mov"

echo "== render alone (frames read back, nothing written)"
"$render" --module "$build/effect/VeskGoo.so" --input "$work/clip.mov" --no-output 2>&1 | tail -1
echo "== render and encode to MP4"
"$render" --module "$build/effect/VeskGoo.so" --input "$work/clip.mov" --out "$work/goo.mp4" 2>&1 | tail -1
