#!/usr/bin/env bash
# Cross-builds Qt for Windows (qtbase with Qt Test, and Qt Charts) with
# mingw-w64 from Debian's own Qt sources, once: the result is kept in a cache
# folder outside the checkout, named after what makes it (the version of the
# machine's Qt, which serves as the host Qt and so must match, the compiler's
# package version and a hash of this script's configure options and of the
# toolchain file). A complete cache is used as it is; one without its stamp or
# its key files (a killed build, a removed DLL) is built again.
#   scripts/windows/build-qt.sh        prints the install prefix on its last line
# Environment: QUILLET_QT_WIN_CACHE (default ~/.cache/quillet/qt-win),
# QUILLET_VENDOR_DIR (default ../shared/vendor beside the checkout), QUILLET_JOBS.
# The build's log is kept beside the install as KEY.log; its end is shown when
# a step fails.
#
# What the build needed, measured on Debian 12 with Qt 6.4.2 and mingw-w64 12:
#  - The posix-threads compilers, and Debian's Qt tools (moc, rcc, uic in
#    /usr/lib/qt6/libexec) as the host Qt: -qt-host-path /usr plus
#    QT_HOST_PATH_CMAKE_DIR, because Debian keeps Qt's CMake files under the
#    multiarch folder.
#  - Debian's source has its patches applied by apt-get source; no patch of our own.
#  - -no-feature-tabletevent: Debian's +dfsg source has no wintab and mingw no
#    wintab.h.
#  - direct2d stays on: without it qwindows.dll fails to link (undefined
#    QWindowsDirectWriteFontDatabase).
#  - -no-opengl, and no network, sql, xml, printsupport or concurrent: Quillet
#    uses none of them, and each costs build time. testlib stays: the widget
#    tests run under wine.
#  - Bundled zlib, pcre, png, freetype and harfbuzz, since mingw has none of
#    them; freetype is what the offscreen platform draws text with.
#  - The bundled PCRE2 without its JIT (PCRE2_DISABLE_JIT, as Qt itself does for
#    QNX and iOS): with it, every thread that ran a QRegularExpression crashed
#    on its way out under wine, in the destructor of Qt's thread-local JIT
#    stack (pcre2_jit_stack_free_16 reading freed thread storage), so a filter
#    run's worker thread took quillet.exe down as it ended.
#  - Qt Charts: the archive here serves only the .dsc of qt6-charts, so the
#    copy in the vendor folder stands in, checked against its known sha256.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
. scripts/windows/debian-source.sh

need=()
for tool in x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix ninja:ninja-build \
  dpkg-source:dpkg-dev /usr/lib/qt6/libexec/moc:qt6-base-dev-tools cmake:cmake xz:xz-utils; do
  command -v "${tool%%:*}" >/dev/null || need+=("${tool#*:}")
done
[ -f /usr/lib/x86_64-linux-gnu/cmake/Qt6/Qt6Config.cmake ] || need+=(qt6-base-dev)
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}"
  if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo -n); fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}" </dev/null
fi

qt_deb=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
qt_upstream=${qt_deb%%+*}
qt_upstream=${qt_upstream%%-*}
gcc_deb=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)
charts_tarball=qtcharts-everywhere-src-6.4.2.tar.xz
charts_sha256=7a93cef9290e1c534c8449bfb3058a741a175c604b3f5254ed3cbafad57567ae
toolchain=$repo/cmake/mingw-w64.cmake

configure_options=(-release -shared -xplatform win32-g++ -qt-host-path /usr
  -nomake examples -nomake tests -no-opengl -no-dbus -no-pkg-config
  -no-feature-network -no-feature-sql -no-feature-xml -no-feature-printsupport
  -no-feature-concurrent -no-feature-tabletevent
  -qt-zlib -qt-pcre -qt-libpng -no-libjpeg -qt-freetype -qt-harfbuzz -qt-doubleconversion)

pcre2_patch='s/CONDITION QNX OR UIKIT$/CONDITION QNX OR UIKIT OR WIN32/'
options_hash=$( (printf '%s\n' "${configure_options[@]}" "$pcre2_patch"; cat "$toolchain") | sha256sum | cut -c1-12)
key=$(printf 'qt%s-mingw%s-%s' "$qt_deb" "$gcc_deb" "$options_hash" | tr -c 'A-Za-z0-9.\n-' _)
cache=${QUILLET_QT_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quillet/qt-win}
prefix=$cache/$key
stamp=$prefix/.quillet-complete
log=$cache/$key.log
key_files=(bin/Qt6Core.dll bin/Qt6Gui.dll bin/Qt6Widgets.dll bin/Qt6Test.dll bin/Qt6Charts.dll
  plugins/platforms/qwindows.dll plugins/platforms/qoffscreen.dll plugins/styles/qwindowsvistastyle.dll
  lib/cmake/Qt6/Qt6Config.cmake lib/cmake/Qt6Charts/Qt6ChartsConfig.cmake lib/cmake/Qt6Test/Qt6TestConfig.cmake
  bin/qt-cmake share/quillet/mingw-w64.cmake)

complete() {
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ] || return 1
  local f
  for f in "${key_files[@]}"; do [ -s "$prefix/$f" ] || return 1; done
}

mkdir -p "$cache"
# Two runs at once (CI's background build and a hand-started one) wait for
# each other rather than building into the same folder.
exec 9>"$cache/$key.lock"
flock 9
if complete; then
  echo "Qt for Windows: complete in $prefix"
  echo "$prefix"
  exit 0
fi

: >"$log"
failed() {
  echo "Qt for Windows: $1 failed; the end of $log:" >&2
  tail -n 60 "$log" >&2
  exit 1
}
phase_start=$SECONDS
phase() { # NAME
  echo "Qt for Windows: $1 ($((SECONDS - phase_start)) s so far)" | tee -a "$log"
}

echo "Qt for Windows: building $key into $prefix; log in $log"
rm -rf "$prefix"
work=$cache/build-$key
rm -rf "$work"
mkdir -p "$work" "$prefix/share/quillet"
# Qt remembers the toolchain file it was built with and loads it again for
# every program built against it: a copy inside the prefix outlives the checkout.
cp "$toolchain" "$prefix/share/quillet/mingw-w64.cmake"
jobs=${QUILLET_JOBS:-$(nproc)}

phase "fetching qt6-base $qt_deb"
fetch_debian_source "$work/apt" "$work/src" "$log" "qt6-base=$qt_deb" ||
  failed "fetching Debian's qt6-base $qt_deb source"
qtbase=$(find "$work/src" -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
[ -n "$qtbase" ] && [ -x "$qtbase/configure" ] || failed "unpacking qt6-base (no configure script)"
pcre2_lists=$qtbase/src/3rdparty/pcre2/CMakeLists.txt
sed -i "$pcre2_patch" "$pcre2_lists"
grep -q 'CONDITION QNX OR UIKIT OR WIN32' "$pcre2_lists" || failed "switching off PCRE2's JIT in $pcre2_lists"

phase "fetching qt6-charts"
charts=""
if fetch_debian_source "$work/apt" "$work/charts-src" "$log" qt6-charts; then
  charts=$(find "$work/charts-src" -maxdepth 1 -type d -name "qt6-charts-$qt_upstream*" | head -n 1)
fi
if [ -z "$charts" ]; then
  vendor=${QUILLET_VENDOR_DIR:-$repo/../shared/vendor}
  echo "The archive serves no whole qt6-charts; using $vendor/$charts_tarball" >>"$log"
  [ -f "$vendor/$charts_tarball" ] ||
    failed "finding Qt Charts (the archive serves none, and $vendor/$charts_tarball is missing; set QUILLET_VENDOR_DIR)"
  echo "$charts_sha256  $vendor/$charts_tarball" | sha256sum -c --quiet >>"$log" 2>&1 ||
    failed "checking $vendor/$charts_tarball (its sha256 is not the known one)"
  tar -xJf "$vendor/$charts_tarball" -C "$work" >>"$log" 2>&1 || failed "unpacking $charts_tarball"
  charts=$work/${charts_tarball%.tar.xz}
fi

phase "configuring qtbase"
mkdir -p "$work/qtbase-build"
(cd "$work/qtbase-build" && "$qtbase/configure" -prefix "$prefix" "${configure_options[@]}" -- -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/share/quillet/mingw-w64.cmake" \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake) >>"$log" 2>&1 || failed "configuring qtbase"
phase "building qtbase on $jobs jobs"
cmake --build "$work/qtbase-build" --parallel "$jobs" >>"$log" 2>&1 || failed "building qtbase"
cmake --install "$work/qtbase-build" >>"$log" 2>&1 || failed "installing qtbase"

phase "configuring Qt Charts"
mkdir -p "$work/charts-build"
(cd "$work/charts-build" && "$prefix/bin/qt-configure-module" "$charts" -- -G Ninja) >>"$log" 2>&1 ||
  failed "configuring Qt Charts"
phase "building Qt Charts on $jobs jobs"
cmake --build "$work/charts-build" --parallel "$jobs" >>"$log" 2>&1 || failed "building Qt Charts"
cmake --install "$work/charts-build" >>"$log" 2>&1 || failed "installing Qt Charts"

echo "$key" >"$stamp"
complete || failed "checking the install (a key file is missing: ${key_files[*]})"
phase "done"
# The build tree is some gigabytes; the install is all later builds need.
rm -rf "$work"
echo "$prefix"
