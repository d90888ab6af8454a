#!/usr/bin/env bash
# Checks the packages tools/package.sh made: the file list of each, the
# Windows DLL's imports and version inside the ZIP, the .deb's control data
# (dpkg -I); then installs the .deb on this machine (root, else sudo), runs the programs
# from PATH (--version, --help, and vesk-render on the built-in clip, which
# must find the module in its installed plug-in folder) and removes it again.
#
#   tools/check-packages.sh [--no-install] [packages folder]     (default: dist)

set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dist=$root/dist
install=1
for arg in "$@"; do
    case $arg in
    --no-install) install=0 ;;
    -*)
        echo "usage: $0 [--no-install] [packages folder]" >&2
        exit 2
        ;;
    *) dist=$(realpath -m "$arg") ;;
    esac
done

version=$(sed -n 's/^project(VeskGoo VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
read -r -a modules <<<"$(sed -n 's/^set(VESK_PACKAGED_MODULES \(.*\))$/\1/p' "$root/cmake/Packaging.cmake")"
passed=0
failed=0
check() { # check "what" command...
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $what"
    fi
}
same() { # same "what" expected actual
    if [[ $2 == "$3" ]]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $1"
        diff <(echo "$2") <(echo "$3") | sed 's/^/   /' || true
    fi
}

work=$(mktemp -d "${TMPDIR:-/tmp}/vesk-packages.XXXXXX")
asRoot= # sudo when not root: CI runs as root
installed=0
cleanup() {
    if ((installed)); then
        $asRoot dpkg -P vesk-goo >/dev/null 2>&1 || echo "could not remove the vesk-goo package"
    fi
    rm -rf "$work"
}
trap cleanup EXIT

zip=$dist/vesk-goo-$version-win64.zip
tarball=$dist/vesk-goo-$version-Linux-x86_64.tar.gz
deb=$dist/vesk-goo_${version}_amd64.deb
echo "== Packages of version $version in $dist"
for file in "$zip" "$tarball" "$deb"; do
    check "$(basename "$file") exists" test -s "$file"
    [[ -f $file.sha256 ]] && check "$(basename "$file") matches its checksum" \
        bash -c "cd '$dist' && sha256sum --quiet -c '$(basename "$file").sha256'"
done

echo "== $(basename "$zip")"
zipList=$(python3 -m zipfile -l "$zip" | awk 'NR > 1 && $1 !~ /\/$/ {print $1}' | sort)
sed 's/^/   /' <<<"$zipList"
same "the ZIP holds the DLLs, the install guide and the licence" \
    "$(printf "vesk-goo-$version-win64/%s\n" INSTALL.txt LICENSE.txt "${modules[@]/%/.dll}" | sort)" "$zipList"
python3 -m zipfile -e "$zip" "$work/zip"
for module in "${modules[@]}"; do
    dll=$work/zip/vesk-goo-$version-win64/$module.dll
    imports=$( (x86_64-w64-mingw32-objdump -p "$dll" 2>/dev/null || true) | sed -n 's/^[[:space:]]*DLL Name: //p' |
        tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
    echo "   $module.dll imports: $imports"
    same "the packed $module.dll imports only Windows' own DLLs" "kernel32.dll msvcrt.dll opengl32.dll " "$imports"
    check "the packed $module.dll carries version $version" \
        grep -q "VALUE \"FileVersion\", \"$version\"" <(x86_64-w64-mingw32-windres -i "$dll" -O rc 2>/dev/null)
done
check "the install guide names the version and the plug-in folder" \
    grep -q "Vesk Goo $version.*Extra Effects" <(tr '\n' ' ' <"$work/zip/vesk-goo-$version-win64/INSTALL.txt")

linuxFiles=$(printf '%s\n' bin/vesk-host bin/vesk-live bin/vesk-render bin/vesk-validate lib/vesk/VeskPassThrough.so \
    "${modules[@]/#/lib/vesk/plugins/}" share/doc/vesk-goo/LICENSE.txt share/doc/vesk-goo/README.md |
    sed 's|^\(lib/vesk/plugins/.*\)$|\1.so|' | sort)
echo "== $(basename "$tarball")"
tarList=$(tar -tzf "$tarball" | grep -v '/$' | sed "s|^vesk-goo-$version-Linux-x86_64/||" | sort)
sed 's/^/   /' <<<"$tarList"
same "the tarball holds the modules in lib/vesk/plugins and the programs in bin" "$linuxFiles" "$tarList"

echo "== $(basename "$deb")"
dpkg -I "$deb" | sed 's/^/   /'
field() { dpkg-deb -f "$deb" "$1"; }
same "package name" vesk-goo "$(field Package)"
same "package version" "$version" "$(field Version)"
same "architecture" amd64 "$(field Architecture)"
for library in libavformat libpng libegl libglfw; do
    check "the package depends on $library" grep -q "$library" <<<"$(field Depends)"
done
debList=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | sort)
same "the .deb installs the same files under /usr" "$linuxFiles" "$debList"

if ((install)); then
    echo "== Installing $(basename "$deb")"
    if [[ $(id -u) -ne 0 ]]; then
        asRoot=sudo
    fi
    $asRoot dpkg -i "$deb" >/dev/null
    installed=1
    for program in vesk-render vesk-validate vesk-host vesk-live; do
        check "$program is on PATH in /usr/bin" test "$(command -v "$program")" = "/usr/bin/$program"
        same "$program --version" "$program $version" "$("$program" --version 2>&1)"
        check "$program --help" bash -c "'$program' --help >/dev/null"
    done
    check "vesk-host reads the installed module's version" \
        grep -q "$(cut -d. -f1-2 <<<"$version")" <(vesk-host info /usr/lib/vesk/plugins/VeskGoo.so)
    # From a folder without a build, so the module can only come from the plug-in folder.
    mkdir "$work/run"
    echo "-- vesk-render on the built-in clip, from PATH"
    check "vesk-render runs from PATH" \
        bash -c "cd '$work/run' && FX_DEMO_CLOCK=1 vesk-render --frames 6 --size 192x108 --out frames --quiet"
    check "vesk-render wrote the frames and the contact sheet" \
        test -s "$work/run/frames/frame_0005.png" -a -s "$work/run/frames/contact_sheet.png"
fi

echo "$passed passed, $failed failed"
((failed == 0))
