#!/usr/bin/env bash
# Builds the first-use thread tests, the host kit and the modules they load
# with the thread sanitizer in build-tsan/ and runs them: two host threads
# instantiating a freshly loaded module at once must not race anywhere in the
# module. Mesa is not built with the sanitizer; tools/tsan-mesa.supp keeps
# its own threads' reports out.
#
#   bash tools/run-tsan.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-tsan}
cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_SANITIZE_THREAD=ON > /dev/null
cmake --build "$build" -j "$(nproc)" --target vesk_thread_tests VeskGoo VeskTestEffect
export TSAN_OPTIONS="suppressions=$PWD/tools/tsan-mesa.supp:halt_on_error=1:second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
"$build/tests/threads/vesk_thread_tests"
