#!/usr/bin/env bash
# Cross-builds Quillet for Windows with mingw-w64: quillet.exe, the sweep
# recorder and the test programs, against the Qt that build-qt.sh keeps in its
# cache (built first when missing) and against PortAudio, FFTW and googletest
# built here from Debian's sources.
#   scripts/windows/build-quillet.sh [OUT]        OUT defaults to build-windows
# What OUT holds afterwards:
#   OUT/quillet/     the program folder as installed: quillet.exe with the Qt,
#                    C++ runtime DLLs and plugins it loads, found by following
#                    the import lists (there is no windeployqt for a Linux host)
#   OUT/recorder/    rec_impDS.exe and rec_impAsio.exe for the tool folder
#   OUT/tests/       the test programs, quillet-test-hook.exe (quillet.exe with
#                    the whole-program check's hook; never installed) and the
#                    DLLs and plugins they load, the offscreen platform among them
#   OUT/cmake/       the CMake build tree; OUT/deps/ googletest
#   OUT/build.log    what the build said; its end is shown when a step fails
# Warnings fail the build: the Windows-only code has no other compiler. -O2 as
# on Linux: at -O3 GCC 12 warns falsely of overlapping copies inside
# std::string's operator+ (-Wrestrict).
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
out=$(realpath -m "${1:-build-windows}")
jobs=${QUILLET_JOBS:-$(nproc)}
mkdir -p "$out"
log=$out/build.log
: >"$log"
failed() {
  echo "Windows build: $1 failed; the end of $log:" >&2
  tail -n 40 "$log" >&2
  exit 1
}
timed() { # WHAT COMMAND...: runs COMMAND into the log, says how long it took
  local what=$1 start=$SECONDS
  shift
  "$@" >>"$log" 2>&1 || failed "$what"
  echo "Windows build: $what took $((SECONDS - start)) s"
}

qt_log=$out/qt.log
qt_prefix=$(scripts/windows/build-qt.sh 2>"$qt_log" | tail -n 1) || {
  cat "$qt_log" >&2
  echo "Windows build: Qt for Windows is missing and could not be built (above)" >&2
  exit 1
}
[ -f "$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" ] || failed "finding Qt for Windows in \"$qt_prefix\""

# The recorder's own build also leaves PortAudio and FFTW for Windows in
# OUT/recorder/deps/prefix, which the analysis library needs as well.
timed "building the recorder" scripts/windows/build-recorder.sh "$out/recorder"
deps=$out/recorder/deps/prefix

gtest=$out/deps/googletest
if [ ! -f "$gtest/.complete" ]; then
  gtest_src=/usr/src/googletest
  [ -f "$gtest_src/CMakeLists.txt" ] || failed "finding googletest's sources in $gtest_src (package googletest)"
  rm -rf "$gtest" "$out/deps/googletest-build"
  timed "configuring googletest" cmake -S "$gtest_src" -B "$out/deps/googletest-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$gtest" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF
  timed "building googletest" cmake --build "$out/deps/googletest-build" --parallel "$jobs"
  cmake --install "$out/deps/googletest-build" >>"$log" 2>&1 || failed "installing googletest"
  touch "$gtest/.complete"
fi

tree=$out/cmake
# CMake keeps the toolchain of its first run: another Qt needs a fresh tree.
if [ -f "$tree/CMakeCache.txt" ] && [ "$(cat "$tree/qt-prefix.txt" 2>/dev/null)" != "$qt_prefix" ]; then
  rm -rf "$tree"
fi
mkdir -p "$tree"
echo "$qt_prefix" >"$tree/qt-prefix.txt"
export PKG_CONFIG_LIBDIR=$deps/lib/pkgconfig PKG_CONFIG_PATH=
unset PKG_CONFIG_SYSROOT_DIR
timed "configuring Quillet" cmake -S "$repo" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" \
  -DQUILLET_WINDOWS_PREFIXES="$deps;$gtest;$qt_prefix" \
  -DCMAKE_CXX_FLAGS=-Werror -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DQUILLET_BUILD_BENCH=OFF -DQUILLET_TEST_HOOK=ON
timed "building Quillet for Windows on $jobs jobs" cmake --build "$tree" --parallel "$jobs"

# The DLLs a program or plugin imports that are not part of Windows, from Qt,
# the compiler's runtime or the mingw root, followed through their own imports.
runtime_dirs=("$qt_prefix/bin" "$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")"
  /usr/x86_64-w64-mingw32/lib)
find_dll() { # NAME: the path of DLL NAME in the runtime folders, if any
  local dir found
  for dir in "${runtime_dirs[@]}"; do
    found=$(find "$dir" -maxdepth 1 -iname "$1" -print -quit 2>/dev/null)
    [ -n "$found" ] && { echo "$found"; return 0; }
  done
  return 1
}
gather() { # FOLDER FILE...: copies beside FOLDER's programs every DLL the FILEs need
  local folder=$1 file name dll
  shift
  local queue=("$@")
  while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    while read -r name; do
      [ -e "$folder/$name" ] && continue
      dll=$(find_dll "$name") || continue # a DLL of Windows itself
      cp "$dll" "$folder/$name"
      queue+=("$folder/$name")
    done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p' | tr -d '\r')
  done
}
plugins=(platforms/qwindows.dll styles/qwindowsvistastyle.dll)
lay_out() { # FOLDER PLUGIN... : the plugins below FOLDER and the DLLs of everything in it
  local folder=$1 plugin
  shift
  for plugin in "$@"; do
    mkdir -p "$folder/$(dirname "$plugin")"
    cp "$qt_prefix/plugins/$plugin" "$folder/$plugin" || failed "finding the Qt plugin $plugin"
  done
  local files=()
  mapfile -t files < <(find "$folder" -name '*.exe' -o -name '*.dll')
  gather "$folder" "${files[@]}"
}

rm -rf "$out/quillet" "$out/tests"
mkdir -p "$out/quillet" "$out/tests"
cp "$tree/quillet.exe" "$out/quillet/"
lay_out "$out/quillet" "${plugins[@]}"
find "$tree" -name '*.exe' ! -name quillet.exe ! -path '*/CMakeFiles/*' -exec cp {} "$out/tests/" \;
lay_out "$out/tests" "${plugins[@]}" platforms/qoffscreen.dll
# The hook must never reach the program that is shipped (its option, as the
# UTF-16 text Qt keeps it in, is not in quillet.exe).
if [ -e "$out/quillet/quillet-test-hook.exe" ] || LC_ALL=C grep -qaP -- '-\x00-\x00t\x00e\x00s\x00t\x00-\x00h\x00o\x00o\x00k' "$out/quillet/quillet.exe"; then
  failed "keeping the test hook out of quillet.exe and its folder"
fi
echo "Windows build: $(find "$out/quillet" -type f | wc -l) files in $out/quillet, $(find "$out/tests" -name '*.exe' | wc -l) programs in $out/tests"
