#!/usr/bin/env bash
# Benchmark report: the default clip through VeskGoo and the pass-through
# module at 1280x720, 1920x1080 and 3840x2160, with the per-stage times the
# module prints under FX_PASS_TIMES and the instantiate times of a first and
# a second instance. Writes a Markdown table to the given file (default:
# docs/benchmark-<date>.md). Not part of CI: at 3840x2160 a software renderer
# takes minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

frames=${FRAMES:-30}
out=${1:-docs/benchmark-$(date +%Y-%m-%d).md}
build=${BUILD:-build}

cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" > /dev/null

{
  echo "# Benchmark, $(date +%Y-%m-%d)"
  echo
  echo "Machine: $(nproc) cores, $(uname -m), OpenGL 4.1 core through Mesa's software rasteriser llvmpipe (headless EGL)."
  echo "Each figure is the median of ${frames} frames after 5 warm-up frames, with glFinish after every"
  echo "frame and the CPU's monotonic clock (Mesa's software timer queries can under-count). Stage figures"
  echo "come from the module's own FX_PASS_TIMES report (GPU time queries, averaged over 30 frames). The
instantiate columns time code 18 alone: the first instance compiles every program, the second
(made while the first lives) takes them from the program cache."
  echo
  echo "| size | Vesk Goo ms/frame | pass-through ms/frame | ratio | stab | fields | hist | pre | state | main | blit | debris | instantiate 1st / 2nd ms |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
} > "$out"

for size in 1280x720 1920x1080 3840x2160; do
  log=$(mktemp)
  FX_PASS_TIMES=1 "./$build/tools/vesk-render" --module "$build/effect/VeskGoo.so" \
    --baseline "$build/tools/passthrough/VeskPassThrough.so" --size "$size" --bench "$frames" > "$log" 2>&1
  goo=$(awk '/Vesk Goo/ {print $3}' "$log")
  pass=$(awk '/pass-through/ {print $2}' "$log")
  ratio=$(awk '/ratio/ {print $2}' "$log")
  stages=$(grep -m1 '^passes ms:' "$log" | awk '{printf "%s | %s | %s | %s | %s | %s | %s | %s", $4, $6, $8, $10, $12, $14, $16, $18}')
  inst=$(awk '/instantiate:/ {printf "%s / %s", $4, $8}' "$log")
  echo "| $size | $goo | $pass | $ratio | $stages | $inst |" >> "$out"
  rm -f "$log"
  echo "$size done"
done
echo "wrote $out"
