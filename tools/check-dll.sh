#!/usr/bin/env bash
# Cross-builds the Windows modules with MinGW-w64 and checks what a host sees
# of each: exactly the exports SetLogCallback (ordinal 1) and plugMain
# (ordinal 2), no DLL imports beyond KERNEL32, the C runtime and OPENGL32, so
# that a DLL drops into a host's plug-in folder with nothing beside it, and a
# version resource with the project's version. Then, under wine in a
# throw-away prefix on a private Xvfb display: the Windows platform tests, a
# load of VeskGoo.dll without GL, and a miniature host that draws frames
# through VeskGoo.dll in a WGL 4.1 core context (Mesa llvmpipe under wine's
# opengl32), whose frames are compared with the Linux module's.
#
#   tools/check-dll.sh [--no-wine] [--linux-build DIR] [build folder]
#
# The build folder defaults to build-win; the Linux build that draws the
# comparison frames to build-test (configured here when missing).

set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-win
linuxBuild=$root/build-test
runWine=1
# The modules users get, as cmake/Packaging.cmake lists them (adding one there
# is one word, and it is checked here too).
read -r -a modules <<<"$(sed -n 's/^set(VESK_PACKAGED_MODULES \(.*\))$/\1/p' "$root/cmake/Packaging.cmake")"
while (($# > 0)); do
    case $1 in
    --no-wine) runWine=0 ;;
    --linux-build)
        linuxBuild=$(realpath -m "${2:?--linux-build needs a folder}")
        shift
        ;;
    -*)
        echo "usage: $0 [--no-wine] [--linux-build DIR] [build folder]" >&2
        exit 2
        ;;
    *) build=$(realpath -m "$1") ;;
    esac
    shift
done

objdump=x86_64-w64-mingw32-objdump
windres=x86_64-w64-mingw32-windres
problems=0
problem() {
    echo "MISMATCH: $*"
    problems=$((problems + 1))
}

echo "== Building the Windows modules in $build"
start=$SECONDS
cmake --no-warn-unused-cli -G Ninja -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build"
echo "   built in $((SECONDS - start)) s"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")

# Checks one module DLL; problems are counted.
checkModule() {
    local dll=$1 name dump format base exports addressCount imports resource
    name=$(basename "$dll")
    echo "==== $name"
    if [[ ! -f $dll ]]; then
        problem "$dll was not built"
        return
    fi
    dump=$("$objdump" -p "$dll")

    echo "== Format"
    format=$("$objdump" -f "$dll" | sed -n 's/.*file format //p')
    echo "   $format"
    [[ $format == pei-x86-64 ]] || problem "$name: expected a 64-bit Windows DLL (pei-x86-64)"

    echo "== Exports (ordinal name)"
    base=$(sed -n 's/^Ordinal Base[[:space:]]*\([0-9]*\).*/\1/p' <<<"$dump" | head -n 1)
    # Lines of the name table read "[index] name", or "[index] +base[ordinal] hint name"
    # in newer binutils; the ordinal is the index plus the ordinal base.
    exports=$(awk -v base="${base:-0}" '
        /^\[Ordinal\/Name Pointer\] Table/ { inTable = 1; next }
        inTable && NF == 0 { inTable = 0 }
        inTable {
            line = $0
            gsub(/[][]/, " ", line)
            n = split(line, f, " ")
            ordinal = (f[2] == "+base") ? f[3] : f[1] + base
            print ordinal, f[n]
        }' <<<"$dump" | sort -n)
    addressCount=$(awk '/^Export Address Table -- /{on = 1; next} on && NF == 0 {on = 0} on && /\+base\[/' <<<"$dump" | wc -l)
    sed 's/^/   /' <<<"${exports:-(none)}"
    echo "   address table entries: $addressCount"
    [[ $exports == $'1 SetLogCallback\n2 plugMain' ]] || problem "$name: expected exactly SetLogCallback at 1 and plugMain at 2"
    [[ $addressCount == 2 ]] || problem "$name: expected 2 exported addresses (none by ordinal only)"

    echo "== Imported DLLs"
    imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")
    sed 's/^/   /' <<<"${imports:-(none)}"
    while read -r import; do
        [[ -z $import ]] && continue
        case ${import,,} in
        kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll | opengl32.dll) ;;
        *) problem "$name: unexpected DLL dependency $import (only Windows' own DLLs may be imported)" ;;
        esac
    done <<<"$imports"
    grep -qix 'opengl32.dll' <<<"$imports" || problem "$name: opengl32.dll is not imported"

    echo "== Version resource"
    resource=$("$windres" -i "$dll" -O rc 2>/dev/null || true)
    grep -E 'FILEVERSION|"(FileVersion|ProductVersion|ProductName|FileDescription)"' <<<"$resource" | sed 's/^ */   /'
    grep -q "FILEVERSION ${version//./, }, 0\$" <<<"$resource" || problem "$name: FILEVERSION is not $version"
    grep -q "VALUE \"FileVersion\", \"$version\"" <<<"$resource" || problem "$name: FileVersion text is not $version"
    grep -q 'VALUE "ProductName", "[^"]' <<<"$resource" || problem "$name: no ProductName"
    grep -q 'VALUE "FileDescription", "[^"]' <<<"$resource" || problem "$name: no FileDescription"
}

echo "   version $version"
echo "   modules: ${modules[*]}"
((${#modules[@]} > 0)) || problem "no module list in cmake/Packaging.cmake"
for module in "${modules[@]}"; do
    dll=$(find "$build" -name "$module.dll" -not -path '*/CMakeFiles/*' | head -n 1)
    checkModule "${dll:-$build/$module.dll}"
done

if ((problems > 0)); then
    echo "Windows modules: $problems mismatch(es)"
    exit 1
fi
echo "Windows modules: exports, imports and versions as expected"
if ((runWine == 0)); then
    exit 0
fi

echo "== The Linux module for the frame comparison, in $linuxBuild"
start=$SECONDS
if [[ ! -f $linuxBuild/CMakeCache.txt ]]; then
    cmake -G Ninja -S "$root" -B "$linuxBuild" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$linuxBuild" --target host_frames_compare VeskGoo
echo "   built in $((SECONDS - start)) s"

echo "== Windows tests under wine"
# Debian's wine64 package alone has no wine or wineserver on the PATH.
wine=${WINE:-$(command -v wine || command -v wine64 || echo /usr/lib/wine/wine64)}
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
if [[ ! -x $wine || ! -x $wineserver ]]; then
    echo "wine not found (Debian package wine64); use --no-wine to skip the tests"
    exit 1
fi
if ! command -v Xvfb >/dev/null; then
    echo "Xvfb not found (Debian package xvfb); use --no-wine to skip the tests"
    exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/vesk-wine.XXXXXX")
prefix=$work/prefix
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY
# Wine keeps file names in the Unix locale's character set and derives the
# ANSI code page from the locale: UTF-8 file names and code page 1252.
export LC_ALL=C.UTF-8
xvfbPid=
cleanup() {
    "$wineserver" -k >/dev/null 2>&1 || true
    "$wineserver" -w >/dev/null 2>&1 || true
    [[ -n $xvfbPid ]] && kill "$xvfbPid" 2>/dev/null && wait "$xvfbPid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A private display: Xvfb picks a free number and writes it to the file.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfbPid=$!
for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    sleep 0.1
done
if [[ ! -s $work/display ]]; then
    echo "Xvfb did not start:"
    cat "$work/xvfb.log"
    exit 1
fi
export DISPLAY=:$(head -n 1 "$work/display")
echo "   Xvfb on $DISPLAY"

start=$SECONDS
if ! timeout 300 "$wine" wineboot --init >/dev/null 2>&1; then
    echo "wine could not create a prefix in $prefix"
    exit 1
fi
echo "   prefix created in $((SECONDS - start)) s"
start=$SECONDS
cd "$build/tests/windows"
echo "-- platform layer"
timeout 120 "$wine" ./platform_windows_test.exe
echo "-- loading VeskGoo.dll"
timeout 120 "$wine" ./module_windows_test.exe '..\..\effect\VeskGoo.dll' VKGO "Vesk Goo" 23
echo "-- loading VeskAlpha.dll"
timeout 120 "$wine" ./module_windows_test.exe '..\..\alpha\VeskAlpha.dll' VKAL "Vesk Alpha" 17
echo "   tests ran in $((SECONDS - start)) s"

echo "-- a host drawing frames through VeskGoo.dll"
# The plug-in alone in a folder of its own, as in a host's plug-in folder;
# the animation follows the host's clock on both sides.
mkdir "$work/plugins"
cp "$build/effect/VeskGoo.dll" "$work/plugins/"
export FX_DEMO_CLOCK=1
start=$SECONDS
timeout 300 "$wine" ./host_windows_test.exe "Z:${work//\//\\}\\plugins\\VeskGoo.dll" "Z:${work//\//\\}\\frames.bin"
echo "   drawn in $((SECONDS - start)) s"
echo "-- the same frames through VeskGoo.so"
timeout 300 "$linuxBuild/tests/host_frames_compare" "$linuxBuild/effect/VeskGoo.so" "$work/frames.bin"
