#!/usr/bin/env bash
# Runs a command, shows its output and checks both its exit status and what
# it printed:
#
#   expect-output.sh STATUS [--has REGEX]... [--lacks REGEX]... -- COMMAND [ARG...]
#
# Fails unless the command exits with STATUS, every --has pattern (grep -E)
# matches its output and no --lacks pattern does.
set -uo pipefail
expected=$1
shift
has=()
lacks=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  case $1 in
    --has) has+=("$2"); shift 2 ;;
    --lacks) lacks+=("$2"); shift 2 ;;
    *) echo "expect-output.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
shift
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"
ok=0
if [ "$status" -ne "$expected" ]; then
  echo "expect-output.sh: exit status $status, expected $expected" >&2
  ok=1
fi
for pattern in "${has[@]}"; do
  if ! grep -qE -- "$pattern" <<< "$output"; then
    echo "expect-output.sh: nothing matches: $pattern" >&2
    ok=1
  fi
done
for pattern in "${lacks[@]}"; do
  if grep -qE -- "$pattern" <<< "$output"; then
    echo "expect-output.sh: should not match: $pattern" >&2
    ok=1
  fi
done
exit $ok
