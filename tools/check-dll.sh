#!/usr/bin/env bash
# Cross-builds VeskGoo.dll and VeskAlpha.dll with MinGW-w64 and checks what a host sees of them:
# exactly the exports SetLogCallback (ordinal 1) and plugMain (ordinal 2), and
# no DLL imports beyond KERNEL32, the C runtime and OPENGL32, so that the DLL
# drops into a host's plug-in folder with nothing beside it. Then
# runs the Windows platform tests and loads the DLL under wine, in a
# throw-away prefix and without a display.
#
#   tools/check-dll.sh [--no-wine] [build folder]     (default: build-win)

set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-win
runWine=1
for arg in "$@"; do
    case $arg in
    --no-wine) runWine=0 ;;
    -*)
        echo "usage: $0 [--no-wine] [build folder]" >&2
        exit 2
        ;;
    *) build=$arg ;;
    esac
done

objdump=x86_64-w64-mingw32-objdump
problems=0
problem() {
    echo "MISMATCH: $*"
    problems=$((problems + 1))
}

echo "== Building VeskGoo.dll and VeskAlpha.dll in $build"
start=$SECONDS
cmake --no-warn-unused-cli -G Ninja -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build"
echo "   built in $((SECONDS - start)) s"

# Format, exports and imports of one DLL; counts what is wrong in `problems`.
checkDll() {
    local dll=$1
    local dump format base exports addressCount imports name lower
    echo "== $(basename "$dll")"
    dump=$("$objdump" -p "$dll")
    format=$("$objdump" -f "$dll" | sed -n 's/.*file format //p')
    echo "   format: $format"
    [[ $format == pei-x86-64 ]] || problem "$dll: expected a 64-bit Windows DLL (pei-x86-64)"

    echo "   exports (ordinal name):"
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
    sed 's/^/      /' <<<"${exports:-(none)}"
    echo "   address table entries: $addressCount"
    [[ $exports == $'1 SetLogCallback\n2 plugMain' ]] || problem "$dll: expected exactly SetLogCallback at 1 and plugMain at 2"
    [[ $addressCount == 2 ]] || problem "$dll: expected 2 exported addresses (none by ordinal only)"

    echo "   imported DLLs:"
    imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")
    sed 's/^/      /' <<<"${imports:-(none)}"
    while read -r name; do
        [[ -z $name ]] && continue
        lower=${name,,}
        case $lower in
        kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll | opengl32.dll) ;;
        *) problem "$dll: unexpected DLL dependency $name (only Windows' own DLLs may be imported)" ;;
        esac
    done <<<"$imports"
    grep -qix 'opengl32.dll' <<<"$imports" || problem "$dll: opengl32.dll is not imported"
}

checkDll "$build/effect/VeskGoo.dll"
checkDll "$build/alpha/VeskAlpha.dll"
if ((problems > 0)); then
    echo "$problems mismatch(es)"
    exit 1
fi
echo "VeskGoo.dll and VeskAlpha.dll: exports and imports as expected"

if ((runWine == 0)); then
    exit 0
fi

echo "== Windows platform tests under wine"
# Debian's wine64 package alone has no wine or wineserver on the PATH.
wine=${WINE:-$(command -v wine || command -v wine64 || echo /usr/lib/wine/wine64)}
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
if [[ ! -x $wine || ! -x $wineserver ]]; then
    echo "wine not found (Debian package wine64); use --no-wine to skip the tests"
    exit 1
fi
prefix=$(mktemp -d "${TMPDIR:-/tmp}/vesk-wine.XXXXXX")
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# Wine keeps file names in the Unix locale's character set and derives the
# ANSI code page from the locale: UTF-8 file names and code page 1252.
export LC_ALL=C.UTF-8
cleanup() {
    "$wineserver" -k >/dev/null 2>&1 || true
    "$wineserver" -w >/dev/null 2>&1 || true
    rm -rf "$prefix"
}
trap cleanup EXIT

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
