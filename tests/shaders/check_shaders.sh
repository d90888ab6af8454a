#!/bin/sh
# Validates shaders as GLSL 4.10 core with glslangValidator:
#   check_shaders.sh VALIDATOR COMPOSER COMPOSED_FOLDER SOURCE_FOLDER... [-- EXTRA_FILE...]
# COMPOSER writes the composed shaders into COMPOSED_FOLDER (emptied first);
# every file there is checked, and every shader file in the
# source folders that is complete on its own (its first line is a #version
# line). Texts without one are fragments for the composition, checked through
# the composed files. Extra files after "--" are checked too. Stage: .vert
# files are vertex shaders, .geom files geometry shaders, everything else
# fragment shaders.
set -u

if [ $# -lt 3 ]; then
    echo "usage: $0 VALIDATOR COMPOSER COMPOSED_FOLDER SOURCE_FOLDER... [-- EXTRA_FILE...]" >&2
    exit 2
fi
validator=$1
composer=$2
composed=$3
shift 3

rm -rf "$composed"
mkdir -p "$composed" || exit 1
"$composer" "$composed" || exit 1

failures=0
checked=0

check() {
    case "$1" in
    *.vert) stage=vert ;;
    *.geom) stage=geom ;;
    *) stage=frag ;;
    esac
    if output=$("$validator" -S "$stage" "$1" 2>&1); then
        checked=$((checked + 1))
    else
        echo "FAILED: $1" >&2
        echo "$output" >&2
        failures=$((failures + 1))
    fi
}

isComplete() {
    head -n 1 "$1" | grep -q '^#version'
}

found=0
for file in "$composed"/*; do
    [ -f "$file" ] || continue
    found=1
    check "$file"
done
if [ "$found" -eq 0 ]; then
    echo "no composed shaders in $composed" >&2
    exit 1
fi

while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    for file in "$1"/*.glsl "$1"/*.vert "$1"/*.geom "$1"/*.frag; do
        [ -f "$file" ] || continue
        if isComplete "$file"; then
            check "$file"
        fi
    done
    shift
done

if [ $# -gt 0 ]; then
    shift
    for file in "$@"; do
        check "$file"
    done
fi

echo "$checked shader(s) valid, $failures failed"
[ "$failures" -eq 0 ]
