#!/usr/bin/env bash
# Builds the release packages with CMake's install rules and CPack
# (cmake/Packaging.cmake): the Windows ZIP (module DLLs, install guide,
# licence) from the MinGW-w64 cross build, and the Linux tarball and .deb
# (modules in lib/vesk/plugins, programs in bin) from a Linux build. The
# packages land in dist/; tools/check-packages.sh checks them.
#
#   tools/package.sh [--linux-build DIR] [--windows-build DIR] [--out DIR]
#
# Build folders that are already configured are reused as they are (CI passes
# its test build); missing ones are configured as Release builds without tests.

set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
linuxBuild=$root/build-package
windowsBuild=$root/build-win
out=$root/dist
while (($# > 0)); do
    case $1 in
    --linux-build) linuxBuild=$(realpath -m "${2:?}") && shift ;;
    --windows-build) windowsBuild=$(realpath -m "${2:?}") && shift ;;
    --out) out=$(realpath -m "${2:?}") && shift ;;
    *)
        echo "usage: $0 [--linux-build DIR] [--windows-build DIR] [--out DIR]" >&2
        exit 2
        ;;
    esac
    shift
done

jobs=${VESK_JOBS:-$(nproc)}
start=$SECONDS

echo "== Linux packages from $linuxBuild"
if [[ ! -f $linuxBuild/CMakeCache.txt ]]; then
    cmake -G Ninja -S "$root" -B "$linuxBuild" -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$linuxBuild" -j "$jobs"
rm -rf "$linuxBuild/packages"
(cd "$linuxBuild" && cpack -G "TGZ;DEB" >/dev/null)

echo "== Windows package from $windowsBuild"
if [[ ! -f $windowsBuild/CMakeCache.txt ]]; then
    cmake --no-warn-unused-cli -G Ninja -S "$root" -B "$windowsBuild" \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$windowsBuild" -j "$jobs"
rm -rf "$windowsBuild/packages"
(cd "$windowsBuild" && cpack -G ZIP >/dev/null)

mkdir -p "$out"
rm -f "$out"/vesk-goo-*
cp "$linuxBuild"/packages/vesk-goo* "$windowsBuild"/packages/vesk-goo* "$out/"
echo "== Packages in $out ($((SECONDS - start)) s)"
ls -l "$out" | sed -n 's/^[^ ]* *[0-9]* [^ ]* [^ ]* *\([0-9]*\) .* \(vesk-goo.*\)$/   \2  \1 bytes/p'
