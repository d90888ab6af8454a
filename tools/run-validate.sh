#!/usr/bin/env bash
# Runs vesk-validate at its CI level against modules of one build tree and
# prints the report of each; fails when any module fails.
#
#   bash tools/run-validate.sh BUILD_DIR "MODULE [OPTION...]"...
#
# MODULE is a path inside BUILD_DIR (effect/VeskGoo.so), optionally followed
# by options of vesk-validate for that module (--raw-output for the test
# probes). The level comes from VESK_VALIDATE_LEVEL (default 5). FX_DEMO_CLOCK
# makes Vesk Goo animate from the host's clock, so two instances fed the same
# frames can be compared; the other modules ignore it. Under the sanitizers
# Mesa's own allocations are suppressed (programs/validate/lsan-mesa.supp names
# only Mesa and driver libraries).
set -euo pipefail
cd "$(dirname "$0")/.."

build=$1
shift
level=${VESK_VALIDATE_LEVEL:-5}
export FX_DEMO_CLOCK=1
export LSAN_OPTIONS="suppressions=$PWD/programs/validate/lsan-mesa.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
mkdir -p "$build/validate"

status=0
for entry in "$@"; do
  read -r -a words <<< "$entry"
  module=${words[0]}
  name=$(basename "$module" .so)
  echo "== vesk-validate $build/$module (level $level) ${words[*]:1}"
  start=$SECONDS
  if ! "$build/bin/vesk-validate" "$build/$module" --level "$level" "${words[@]:1}" \
      --report "$build/validate/$name.json"; then
    status=1
  fi
  echo "== $name: $((SECONDS - start)) s"
done
exit $status
