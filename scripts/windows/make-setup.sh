#!/usr/bin/env bash
# Makes Quillet's Windows setup program with Debian's nsis, from the Windows
# program folder (quillet.exe with its Qt and C++ runtime DLLs and plugins,
# as scripts/windows/build-quillet.sh leaves it in build-windows/quillet) and
# the tool folder of scripts/windows/build-tools.sh:
#   scripts/windows/make-setup.sh PROGRAM_FOLDER [OUT]
# OUT (default build-setup) receives:
#   OUT/Quillet-<version>-setup.exe
#   OUT/sources/   the source packages the programs inside were built from, as
#                  the GPL asks of a binary: Debian's qt6-base, Qt Charts, drc,
#                  sox (its orig tarball), portaudio19 and fftw3, and Quillet's
#                  own source (quillet-<version>.tar.xz, from git: the commit,
#                  plus uncommitted changes of tracked files)
#   OUT/stage/     what went into the setup (kept for inspection)
# The setup script is packaging/windows/quillet.nsi; it carries the licence
# texts into the program folder's licenses\. Environment: QUILLET_VENDOR_DIR
# (where Qt Charts' source is when the archive serves none, default
# ../shared/vendor beside the checkout), QUILLET_SOURCES_CACHE (default
# ~/.cache/quillet/sources), and those of build-tools.sh.
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$self")/../.."
repo=$PWD
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 PROGRAM_FOLDER [OUT]" >&2; exit 2; }
program=$(realpath "$1")
out=$(realpath -m "${2:-build-setup}")
[ -f "$program/quillet.exe" ] || { echo "setup: $program holds no quillet.exe" >&2; exit 1; }
. scripts/windows/debian-source.sh
. scripts/windows/packages.sh
install_missing makensis:nsis git:git xz:xz-utils x86_64-w64-mingw32-strip:binutils-mingw-w64-x86-64

version=$(sed -n 's/^project(Quillet VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "setup: no version in CMakeLists.txt" >&2; exit 1; }
version4=$version
while [ "$(tr -cd . <<<"$version4" | wc -c)" -lt 3 ]; do version4=$version4.0; done

stage=$out/stage
rm -rf "$stage" "$out/sources"
mkdir -p "$stage/program" "$out/sources"
log=$out/make-setup.log
: >"$log"
failed() {
  echo "setup: $1 failed; the end of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
}

scripts/windows/build-tools.sh "$stage/tools" "$stage/extras"
cp -r "$program/." "$stage/program/"
# Debug information and local symbols are most of the size of the DLLs (libstdc++'s alone
# is 20 MB of them) and no user's machine reads them; the build folder keeps them.
find "$stage/program" \( -iname '*.dll' -o -iname '*.exe' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} + >>"$log" 2>&1 ||
  failed "stripping the program's copies"

# The licence texts. Debian's copyright files name the common licences by
# their place on a Debian system, so those texts travel along.
licenses=$stage/program/licenses
mkdir -p "$licenses"
cp LICENSE "$licenses/Quillet.txt"
cp "$stage"/extras/licenses/* "$licenses/"
for common in GPL-2 GPL-3 LGPL-2.1 LGPL-3; do
  cp "/usr/share/common-licenses/$common" "$licenses/$common.txt"
done
for runtime in gcc-mingw-w64-base:"GCC runtime" mingw-w64-common:"MinGW-w64 runtime"; do
  cp "/usr/share/doc/${runtime%%:*}/copyright" "$licenses/${runtime#*:}.txt"
done

# Qt: the same Debian version the host Qt has, which build-qt.sh builds from.
sources_cache=${QUILLET_SOURCES_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quillet/sources}
qt_deb=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
qt_sources=$sources_cache/qt6-base-$(tr -c 'A-Za-z0-9.\n-' _ <<<"$qt_deb")
if ! ls "$qt_sources"/qt6-base_*.dsc >/dev/null 2>&1; then
  rm -rf "$qt_sources.part"
  fetch_debian_source "$sources_cache/apt" "$qt_sources.part" "$log" --download-only "qt6-base=$qt_deb" ||
    failed "fetching Debian's qt6-base $qt_deb source"
  mv "$qt_sources.part" "$qt_sources"
fi
cp "$qt_sources"/* "$out/sources/"
tar -xOf "$qt_sources"/qt6-base_*.debian.tar.xz debian/copyright >"$licenses/Qt.txt" 2>>"$log" ||
  failed "reading qt6-base's copyright file"
charts_tarball=qtcharts-everywhere-src-6.4.2.tar.xz
vendor=${QUILLET_VENDOR_DIR:-$repo/../shared/vendor}
[ -f "$vendor/$charts_tarball" ] || failed "finding Qt Charts' source $vendor/$charts_tarball (set QUILLET_VENDOR_DIR)"
cp "$vendor/$charts_tarball" "$out/sources/"
{
  echo "Qt Charts 6.4.2 (source: $charts_tarball), under the GNU General Public License version 3."
  for text in GPL-3.0-only Qt-GPL-exception-1.0; do
    printf '\n==> %s <==\n\n' "$text"
    tar -xOJf "$vendor/$charts_tarball" "qtcharts-everywhere-src-6.4.2/LICENSES/$text.txt"
  done
} >"$licenses/Qt Charts.txt" 2>>"$log" || failed "reading Qt Charts' licence"
cp "$stage"/extras/sources/* "$out/sources/"

# Quillet's own source, as built: uncommitted changes of tracked files too.
tree=$(git stash create 2>>"$log" || true)
git archive --format=tar --prefix="quillet-$version/" "${tree:-HEAD}" | xz -T0 >"$out/sources/quillet-$version.tar.xz"
[ -z "$(git status --porcelain --untracked-files=normal | grep '^??' || true)" ] ||
  echo "setup: untracked files of the checkout are not in quillet-$version.tar.xz" >&2

# Windows line ends, so every text viewer shows the licences as written.
for text in "$licenses"/*.txt; do sed -i 's/\r*$/\r/' "$text"; done

# One macro call per file, for the setup script to include.
nsis_text() { printf '%s' "$1" | sed 's/\$/$$/g; s/"/$\\"/g'; }
{
  (cd "$stage/program" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) | while read -r file; do
    folder=$(dirname "$file")
    windows=${file//\//\\}
    outdir='$INSTDIR'
    [ "$folder" = . ] || outdir+="\\$(nsis_text "${folder//\//\\}")"
    echo "!insertmacro ProgramFile \"$outdir\" \"$(nsis_text "$windows")\" \"$(nsis_text "$stage/program/$file")\""
  done
  # Deepest first, so each is empty when its turn comes.
  (cd "$stage/program" && find . -mindepth 1 -type d | sed 's|^\./||' | awk -F/ '{ print NF "\t" $0 }' |
    LC_ALL=C sort -rn | cut -f2) | while read -r folder; do
    echo "!insertmacro ProgramFolder \"$(nsis_text "${folder//\//\\}")\""
  done
} >"$stage/program-files.nsh"
(cd "$stage/tools" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) | while read -r file; do
  folder=$(dirname "$file")
  echo "!insertmacro ToolFile \"$(nsis_text "${folder//\//\\}")\" \"$(nsis_text "$(basename "$file")")\" \"$(nsis_text "$stage/tools/$file")\""
done >"$stage/tool-files.nsh"
grep -q 'drc.exe' "$stage/tool-files.nsh" && grep -q '"quillet.exe"' "$stage/program-files.nsh" ||
  failed "listing the files for the setup"

setup=$out/Quillet-$version-setup.exe
rm -f "$setup.part.exe"
makensis -V2 -DVERSION="$version" -DVERSION4="$version4" -DSTAGE="$stage" -DOUTFILE="$setup.part.exe" \
  packaging/windows/quillet.nsi >>"$log" 2>&1 || failed "makensis"
[ "$(head -c 2 "$setup.part.exe")" = MZ ] && [ "$(stat -c %s "$setup.part.exe")" -gt 100000 ] ||
  failed "checking the setup program makensis wrote"
mv -f "$setup.part.exe" "$setup"
echo "Setup program: $setup ($(($(stat -c %s "$setup") / 1024)) KiB); sources in $out/sources"
