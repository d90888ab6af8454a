#!/usr/bin/env bash
# Mutation check: proves that the tests can fail. For every entry of the
# table (tools/mutation-table.txt) it makes one small break in one source
# file, rebuilds incrementally, runs only the tests the entry names and puts
# the file back. A break the named tests notice is CAUGHT; one they sleep
# through is MISSED and counts as a failure, as does an entry whose text is
# not found exactly once, a break that does not build, or a named test that
# fails before any break is made.
#
#   bash tools/mutation-check.sh                 # every entry
#   bash tools/mutation-check.sh --only debris   # entries whose name contains "debris"
#   options: --build DIR (default build-mutation), --table FILE, --only TEXT
#
# It is not part of CI: it rebuilds once per entry (see the README for the
# time it takes).
set -uo pipefail
cd "$(dirname "$0")/.."

build=build-mutation
table=tools/mutation-table.txt
only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --table) table="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

log_dir="$build/mutation-logs"
mkdir -p "$log_dir"
targets=(vesk_gl_tests vesk_cpu_tests)
test_timeout=1200

# The file being broken and its pristine copy: put back on any exit, also on
# Ctrl-C, with a fresh time stamp so the next build recompiles it.
broken_file=""
backup=""
restore() {
  if [ -n "$broken_file" ] && [ -n "$backup" ] && [ -f "$backup" ]; then
    cat "$backup" > "$broken_file"
    touch "$broken_file"
    rm -f "$backup"
  fi
  broken_file=""
  backup=""
}
trap restore EXIT
trap 'restore; echo "interrupted" >&2; exit 130' INT TERM

build_all() {
  nice cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" > "$1" 2>&1
}

# Runs both test executables with one gtest filter. Prints the number of
# tests that ran; the exit status is 0 only when all of them passed.
run_tests() {
  local filter="$1" out="$2" status=0 ran=0 n rc
  : > "$out"
  for exe in "$build/tests/vesk_gl_tests" "$build/tests/vesk_cpu_tests"; do
    timeout "$test_timeout" nice "$exe" --gtest_filter="$filter" --gtest_brief=1 >> "$out" 2>&1
    rc=$?
    if [ $rc -ne 0 ]; then
      status=1
      echo "[mutation-check] $(basename "$exe") exited with $rc" >> "$out"
    fi
    n=$(grep -Eo '^\[==========\] [0-9]+ tests? from' "$out" | tail -1 | grep -Eo '[0-9]+' | head -1)
    ran=$((ran + ${n:-0}))
    # One executable's count per pass: keep only the latest summary line.
    sed -i 's/^\[==========\] \([0-9]*\) test/[=done=] \1 test/' "$out"
  done
  echo "$ran"
  return $status
}

# Applies one break with perl: the text must occur exactly once.
apply_break() {
  FIND="$2" REPLACE="$3" perl -0777 -i -pe '
    BEGIN {
      sub unescape { my $s = shift; $s =~ s/\\(n|\\)/$1 eq "n" ? "\n" : "\\"/ge; return $s; }
      $find = unescape($ENV{FIND}); $replace = unescape($ENV{REPLACE});
    }
    $count = () = /\Q$find\E/g;
    if ($count != 1) { print STDERR "found $count times\n"; exit 3; }
    s/\Q$find\E/$replace/;
  ' "$1"
}

# ---- read the table: blocks of "key: value" lines, blank line between blocks
names=(); files=(); finds=(); replaces=(); filters=()
flush_entry() {
  if [ -n "${e_name:-}" ]; then
    names+=("$e_name"); files+=("${e_file:-}"); finds+=("${e_find:-}")
    replaces+=("${e_replace-}"); filters+=("${e_tests:-}")
  fi
  e_name=""; e_file=""; e_find=""; unset e_replace; e_tests=""
}
e_name=""
while IFS= read -r line || [ -n "$line" ]; do
  case "$line" in
    '#'*) continue ;;
    '') flush_entry; continue ;;
    name:*) e_name="${line#name:}"; e_name="${e_name# }" ;;
    file:*) e_file="${line#file:}"; e_file="${e_file# }" ;;
    find:*) e_find="${line#find:}"; e_find="${e_find# }" ;;
    replace:*) e_replace="${line#replace:}"; e_replace="${e_replace# }" ;;
    tests:*) e_tests="${line#tests:}"; e_tests="${e_tests# }" ;;
    *) echo "$table: cannot read line: $line" >&2; exit 2 ;;
  esac
done < "$table"
flush_entry

selected=()
for i in "${!names[@]}"; do
  if [ -z "$only" ] || [[ "${names[$i]}" == *"$only"* ]]; then
    selected+=("$i")
  fi
done
if [ ${#selected[@]} -eq 0 ]; then
  echo "no entries selected" >&2
  exit 2
fi

start_all=$(date +%s)
if [ ! -f "$build/build.ninja" ]; then
  cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$log_dir/configure.log" 2>&1 ||
    { echo "configure failed: $log_dir/configure.log" >&2; exit 2; }
fi
if ! build_all "$log_dir/baseline-build.log"; then
  echo "the unbroken sources do not build: $log_dir/baseline-build.log" >&2
  exit 2
fi

# Every named test must pass before anything is broken, or a failure after a
# break would prove nothing.
union=""
for i in "${selected[@]}"; do union="${union:+$union:}${filters[$i]}"; done
if ! ran=$(run_tests "$union" "$log_dir/baseline-tests.log"); then
  echo "named tests fail without any break: $log_dir/baseline-tests.log" >&2
  exit 2
fi
echo "baseline: $ran named tests pass ($(( $(date +%s) - start_all )) s)"

passed=0
failed=0
for i in "${selected[@]}"; do
  name="${names[$i]}" file="${files[$i]}"
  slug=$(echo "$name" | tr -c 'A-Za-z0-9' '_' | cut -c1-60)
  start=$(date +%s)
  verdict=""
  if [ ! -f "$file" ]; then
    verdict="ERROR (no file $file)"
  else
    backup=$(mktemp)
    cat "$file" > "$backup"
    broken_file="$file"
    if ! apply_break "$file" "${finds[$i]}" "${replaces[$i]}" 2> "$log_dir/$slug.apply.log"; then
      verdict="ERROR (text $(cat "$log_dir/$slug.apply.log") in $file)"
    elif ! build_all "$log_dir/$slug.build.log"; then
      verdict="ERROR (does not build: $log_dir/$slug.build.log)"
    elif ran=$(run_tests "${filters[$i]}" "$log_dir/$slug.tests.log"); then
      if [ "$ran" -eq 0 ]; then
        verdict="ERROR (no test matches ${filters[$i]})"
      else
        verdict="MISSED"
      fi
    else
      verdict="CAUGHT"
      # 124 is the timeout; above 128 a signal (a crash).
      if grep -q 'exited with 124$' "$log_dir/$slug.tests.log"; then
        verdict="CAUGHT (timed out)"
      elif grep -Eq 'exited with (129|1[3-9][0-9]|2[0-9][0-9])$' "$log_dir/$slug.tests.log"; then
        verdict="CAUGHT (crashed)"
      fi
    fi
    restore
  fi
  seconds=$(( $(date +%s) - start ))
  printf '%-8s %s (%s s)\n' "${verdict%% *}" "$name" "$seconds"
  [ "$verdict" = "CAUGHT" ] || [ "$verdict" = "MISSED" ] || echo "         $verdict"
  if [ "${verdict%% *}" = "CAUGHT" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done

# Leave the build matching the sources again.
build_all "$log_dir/final-build.log" || true
echo "$passed passed, $failed failed ($(( $(date +%s) - start_all )) s)"
[ "$failed" -eq 0 ]
