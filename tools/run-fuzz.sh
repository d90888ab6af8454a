#!/usr/bin/env bash
# Builds the libFuzzer target for plugMain with clang (address and
# undefined-behaviour sanitizers, coverage on every module source) in its own
# tree, build-fuzz/, and runs it for a bounded time on the corpus kept in
# tests/fuzz/corpus. New inputs go to a scratch folder, not into the repo.
#
#   bash tools/run-fuzz.sh [SECONDS]     (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
CC=clang-14 CXX=clang++-14 cmake -G Ninja -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVESK_FUZZ=ON -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_TOOLS=OFF > /dev/null
cmake --build build-fuzz --target vesk_fuzz_plugmain

scratch=build-fuzz/corpus
mkdir -p "$scratch"
echo "== fuzzing plugMain for ${seconds} s"
./build-fuzz/tests/fuzz/vesk_fuzz_plugmain -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 \
  -artifact_prefix=build-fuzz/ "$scratch" tests/fuzz/corpus
