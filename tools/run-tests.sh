#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the CPU and
# GL tests, the CPU tests again under the address and undefined-behaviour
# sanitizers, vesk-validate on the modules (optimised and sanitizer builds),
# the first use of a module from two threads under the thread sanitizer,
# the plugMain fuzz target for a bounded time, the export check of the module,
# the Windows cross build with frames drawn under wine, and the packages.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

jobs=$(nproc)
cmake -G Ninja -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-test -j "$jobs"

for module in effect/VeskGoo.so alpha/VeskAlpha.so; do
  echo "== exports of $module"
  exports=$(nm -D --defined-only "build-test/$module" | awk '{print $3}' | sort | tr '\n' ' ')
  echo "$exports"
  if [ "$exports" != "SetLogCallback plugMain " ]; then
    echo "$module must export exactly plugMain and SetLogCallback" >&2
    exit 1
  fi
done

echo "== tests"
ctest --test-dir build-test --output-on-failure -j "$jobs"

echo "== CPU tests under address and undefined-behaviour sanitizers"
cmake -G Ninja -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=ON
cmake --build build-asan -j "$jobs" --target vesk_cpu_tests vesk-validate VeskGoo VeskAlpha VeskPassThrough VeskTestEffect
# The shader check compiles no C++ of ours at run time; it ran above.
ctest --test-dir build-asan --output-on-failure -j "$jobs" -L cpu -E shader_check

# vesk-validate at its CI level (5) on the optimised build of every module
# (the test probes write data rather than pictures) and on the sanitizer
# build of VeskGoo, VeskAlpha and the pass-through module. The keyer's picture
# depends on the plate it learned from the frames it saw, so an instance
# matches a fresh one only once both have seen the same frames for a while:
# it gets a longer recovery window. Its passes draw into targets of the
# input's size, whose driver-side shader variants fill the heap for more of
# the lifecycle's 40 cycles than the slime's do, so on the optimised build it
# runs 120 (--frames: every scenario's loop; the heap is not measured under
# the sanitizers). VESK_VALIDATE_SANITIZER_LEVEL
# lowers the second (3 drops the soak and the two-thread run) where the
# unoptimised, instrumented build is too slow.
release_modules=(effect/VeskGoo.so "alpha/VeskAlpha.so --recovery-frames 150 --frames 120" passthrough/VeskPassThrough.so
                 tests/modules/VeskTestEffect.so
                 "tests/modules/probe/VeskFXProbe.so --raw-output" "tests/modules/memory/VeskFXMemory.so --raw-output")
sanitizer_modules=(effect/VeskGoo.so "alpha/VeskAlpha.so --recovery-frames 150" passthrough/VeskPassThrough.so)
validate_start=$SECONDS
echo "== vesk-validate, optimised build"
VESK_VALIDATE_LEVEL=${VESK_VALIDATE_LEVEL:-5} bash tools/run-validate.sh build-test "${release_modules[@]}"
echo "== vesk-validate, sanitizer build"
VESK_VALIDATE_LEVEL=${VESK_VALIDATE_SANITIZER_LEVEL:-5} bash tools/run-validate.sh build-asan "${sanitizer_modules[@]}"

# Only the thread tests, the host kit and the modules are built with the
# thread sanitizer (about 70 compile steps); VESK_TSAN=0 leaves it out.
if [ "${VESK_TSAN:-1}" != 0 ]; then
  echo "== first use from two threads, thread sanitizer"
  tsan_start=$SECONDS
  bash tools/run-tsan.sh build-tsan
  echo "== thread sanitizer: $((SECONDS - tsan_start)) s"
fi

echo "== plugMain fuzz target"
bash tools/run-fuzz.sh "${VESK_FUZZ_SECONDS:-60}"
echo "== vesk-validate and the fuzz target: $((SECONDS - validate_start)) s"

echo "== Windows modules: exports, imports, versions, frames drawn under wine against the Linux module's"
windows_start=$SECONDS
bash tools/check-dll.sh --linux-build build-test
echo "== Windows modules: $((SECONDS - windows_start)) s"

echo "== Packages: built from the test and Windows builds, checked, the .deb installed and run"
packages_start=$SECONDS
bash tools/package.sh --linux-build build-test --windows-build build-win
bash tools/check-packages.sh
echo "== Packages: $((SECONDS - packages_start)) s"
