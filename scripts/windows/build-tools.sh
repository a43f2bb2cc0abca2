#!/usr/bin/env bash
# Makes the Windows tool folder: DRC and SoX cross-built with mingw-w64 from
# Debian's source packages, the sweep recorder from build-recorder.sh, and DRC's
# base, target and microphone files, laid out by make-tool-folder.sh as Quillet
# expects it:
#   TOOL_FOLDER/drc-3.2.0/sample/drc.exe   with erb|minimal|soft|normal|strong
#                                          + 44100|48000|88200|96000 + .drc and
#                                          the target and microphone files they name
#   TOOL_FOLDER/sox-14.3.2/sox.exe
#   TOOL_FOLDER/Rec_imp.win32/rec_impDS.exe, rec_impAsio.exe
#   TOOL_FOLDER/ConvolverFilters/          empty
# With EXTRAS given, it also receives what a binary release owes its users:
#   EXTRAS/licenses/   DRC.txt, SoX.txt, PortAudio.txt, FFTW.txt (the copyright
#                      files of the source packages; SoX's from its own tarball)
#   EXTRAS/sources/    the source packages the programs were built from
#   scripts/windows/build-tools.sh TOOL_FOLDER [EXTRAS]
# TOOL_FOLDER is made afresh each run. drc.exe and sox.exe are built once into
# a cache outside the checkout, named after the Debian versions, the compiler's
# version and this script's build recipe; the recorder's libraries are kept
# there too. Environment: QUILLET_TOOLS_WIN_CACHE (default
# ~/.cache/quillet/tools-win), QUILLET_RECORDER_WIN_DIR (the folder
# build-recorder.sh builds in, default CACHE/recorder: a Windows build that
# has one already can share it), QUILLET_JOBS.
#
# SoX: the archive serves only the orig tarball of Debian's sox, not its Debian
# patches, which mend format readers (among them WAV's). This build keeps out
# every format but raw and WAV, every optional library, and WAV's reader: Quillet
# hands SoX raw floats and takes a WAV back, so sox.exe never reads a file type
# those patches are about.
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$self")/../.."
repo=$PWD
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 TOOL_FOLDER [EXTRAS]" >&2; exit 2; }
tool_folder=$(realpath -m "$1")
extras=${2:+$(realpath -m "$2")}
. scripts/windows/debian-source.sh
. scripts/windows/packages.sh
install_missing x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix \
  x86_64-w64-mingw32-gcc-posix:gcc-mingw-w64-x86-64-posix dpkg-source:dpkg-dev make:make bzip2:bzip2 xz:xz-utils

# The versions the machine's own drc and sox packages have, so the Windows
# programs are the same release as the Linux ones they are compared with.
candidate() { # PACKAGE
  local version
  version=$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p')
  [ -n "$version" ] && [ "$version" != "(none)" ] || { echo "tools: the package archive knows no $1" >&2; exit 1; }
  echo "${version%+b[0-9]*}" # a binary-only rebuild has the same source
}
drc_version=$(candidate drc)
sox_version=$(candidate sox)
gcc_version=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)

# The build recipe, hashed into the cache key: a change to it builds anew.
drc_flags=(-O2 -I.)
sox_without=(magic png ladspa mad id3tag lame twolame oggvorbis opus flac amrwb amrnb wavpack sndio coreaudio
  alsa ao pulseaudio waveaudio sndfile oss sunaudio mp3 gsm lpc10 libltdl)
recipe_hash=$(sed -n '/^# BUILD RECIPE START/,/^# BUILD RECIPE END/p' "$self" | cat - <(printf '%s\n' "${drc_flags[@]}" "${sox_without[@]}") |
  sha256sum | cut -c1-12)
key=$(printf 'drc%s-sox%s-mingw%s-%s' "$drc_version" "$sox_version" "$gcc_version" "$recipe_hash" | tr -c 'A-Za-z0-9.\n-' _)
cache_root=${QUILLET_TOOLS_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quillet/tools-win}
cache=$cache_root/$key
stamp=$cache/.quillet-complete
log=$cache_root/$key.log
key_files=(bin/drc.exe bin/sox.exe data/config data/target data/mic licenses/DRC.txt licenses/SoX.txt)

complete() {
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ] || return 1
  local f
  for f in "${key_files[@]}"; do [ -s "$cache/$f" ] || [ -d "$cache/$f" ] || return 1; done
}

failed() {
  echo "tools: $1 failed; the end of $log:" >&2
  tail -n 40 "$log" >&2
  exit 1
}

# The file names and sha256 sums a source package's .dsc lists.
dsc_files() { # DSC
  sed -n '/^Checksums-Sha256:/,/^[^ ]/{s/^ \([0-9a-f]\{64\}\) [0-9]* \(.*\)$/\1  \2/p}' "$1"
}

# BUILD RECIPE START
build_tools() {
  local work=$cache_root/build-$key jobs=${QUILLET_JOBS:-$(nproc)}
  rm -rf "$cache" "$work"
  mkdir -p "$cache/bin" "$cache/licenses" "$cache/sources" "$work"
  : >"$log"
  echo "tools: building drc $drc_version and sox $sox_version for Windows into $cache; log in $log"

  fetch_debian_source "$work/apt" "$cache/sources" "$log" --download-only "drc=$drc_version" ||
    failed "fetching Debian's drc $drc_version source"
  # apt-get fails on sox's missing Debian tarball after fetching the rest, so
  # its orig tarball is taken when the .dsc's checksum vouches for it.
  fetch_debian_source "$work/apt" "$work/sox-src" "$log" --download-only "sox=$sox_version" ||
    echo "(the sox source is incomplete, as expected: only its orig tarball is used)" >>"$log"
  local sox_dsc sox_orig
  sox_dsc=$(find "$work/sox-src" -maxdepth 1 -name 'sox_*.dsc' | head -n 1)
  [ -n "$sox_dsc" ] || failed "fetching Debian's sox $sox_version source (no .dsc)"
  sox_orig=$(dsc_files "$sox_dsc" | sed -n 's/^[0-9a-f]*  \(.*\.orig\.tar\.[a-z0-9]*\)$/\1/p')
  [ -n "$sox_orig" ] && (cd "$work/sox-src" && dsc_files "$sox_dsc" | grep -F "  $sox_orig" | sha256sum -c --quiet) \
    >>"$log" 2>&1 || failed "checking sox's orig tarball against its .dsc"
  cp "$sox_dsc" "$work/sox-src/$sox_orig" "$cache/sources/"

  (cd "$work" && dpkg-source -x "$cache"/sources/drc_*.dsc drc) >>"$log" 2>&1 || failed "unpacking drc"
  mkdir -p "$work/sox"
  tar -xf "$work/sox-src/$sox_orig" -C "$work/sox" --strip-components=1 >>"$log" 2>&1 || failed "unpacking sox"

  # DRC's own makefile, with its own FFT routines: no library to cross-build.
  (cd "$work/drc/source" &&
    make -s -j"$jobs" drc CC=x86_64-w64-mingw32-g++-posix CFLAGS="${drc_flags[*]}" LDFLAGS=-static &&
    x86_64-w64-mingw32-strip -o "$cache/bin/drc.exe" drc.exe) >>"$log" 2>&1 || failed "building drc.exe"
  mkdir -p "$cache/data"
  cp -r "$work/drc/source/config" "$work/drc/source/target" "$work/drc/source/mic" "$cache/data/"
  cp "$work/drc/debian/copyright" "$cache/licenses/DRC.txt"

  # Only raw and WAV stay registered; the other built-in formats are then
  # never linked from the static library.
  local sox=$work/sox
  sed -i '/^\/\*-* Static format handlers/,/^\/\*-* Plugin/{/^  FORMAT(\(raw\|wav\))$/b;/^  FORMAT(/d}' "$sox/src/formats.h"
  [ "$(sed -n '/^\/\*-* Static format handlers/,/^\/\*-* Plugin/p' "$sox/src/formats.h" | grep -c '^  FORMAT(')" = 2 ] ||
    failed "trimming SoX's format list"
  # WAV writes only: without a start, a read or a seek, SoX answers "file type
  # `wav' isn't readable" for an input WAV.
  sed -i '/^LSX_FORMAT_HANDLER(wav)$/,/^}$/{s/^    startread, read_samples, stopread,$/    NULL, NULL, NULL,/;s/^    seek, write_encodings,/    NULL, write_encodings,/}' \
    "$sox/src/wav.c"
  [ "$(sed -n '/^LSX_FORMAT_HANDLER(wav)$/,/^}$/p' "$sox/src/wav.c" | grep -c NULL)" -ge 3 ] ||
    failed "switching off SoX's WAV reader"
  local without=() x
  for x in "${sox_without[@]}"; do without+=("--without-$x"); done
  (cd "$sox" &&
    ./configure -q --host=x86_64-w64-mingw32 --prefix="$work/sox-install" --disable-shared --enable-static \
      --disable-openmp --disable-symlinks "${without[@]}" CC=x86_64-w64-mingw32-gcc-posix LDFLAGS=-static &&
    make -s -j"$jobs" &&
    x86_64-w64-mingw32-strip -o "$cache/bin/sox.exe" src/sox.exe) >>"$log" 2>&1 || failed "building sox.exe"
  {
    echo "SoX $sox_version, built for Windows from the orig tarball $sox_orig."
    echo "The program as a whole is under the GNU General Public License; its library under the LGPL."
    echo
    for x in COPYING LICENSE.GPL LICENSE.LGPL; do
      printf '==> %s <==\n\n' "$x"
      cat "$sox/$x"
      echo
    done
  } >"$cache/licenses/SoX.txt"

  echo "$key" >"$stamp"
  complete || failed "checking the build (a file is missing: ${key_files[*]})"
  rm -rf "$work"
}
# BUILD RECIPE END

mkdir -p "$cache_root"
# Two runs at once wait for each other rather than build into one folder.
exec 9>"$cache_root/$key.lock"
flock 9
complete || build_tools

# The sweep recorder follows the checkout, so it is built each run; its
# libraries stay in the cache.
recorder_dir=$(realpath -m "${QUILLET_RECORDER_WIN_DIR:-$cache_root/recorder}")
scripts/windows/build-recorder.sh "$recorder_dir"

rm -rf "$tool_folder.part"
scripts/make-tool-folder.sh --copy-programs --drc-data "$cache/data" --drc "$cache/bin/drc.exe" \
  --sox "$cache/bin/sox.exe" --recorder "$recorder_dir/rec_impDS.exe" "$tool_folder.part" >/dev/null
for f in drc-3.2.0/sample/drc.exe sox-14.3.2/sox.exe Rec_imp.win32/rec_impDS.exe Rec_imp.win32/rec_impAsio.exe \
  drc-3.2.0/sample/soft44100.drc drc-3.2.0/sample/erb96000.drc; do
  [ -s "$tool_folder.part/$f" ] || { echo "tools: the tool folder lacks $f" >&2; exit 1; }
done
rm -rf "$tool_folder"
mv "$tool_folder.part" "$tool_folder"

if [ -n "$extras" ]; then
  mkdir -p "$extras/licenses" "$extras/sources"
  cp "$cache"/licenses/* "$extras/licenses/"
  cp "$cache"/sources/* "$extras/sources/"
  for package in portaudio19:PortAudio fftw3:FFTW; do
    name=${package%%:*}
    debian_tarball=$(find "$recorder_dir/deps/src" -maxdepth 1 -name "${name}_*.debian.tar.*" | head -n 1)
    [ -n "$debian_tarball" ] || { echo "tools: the recorder's $name source has no Debian tarball" >&2; exit 1; }
    tar -xOf "$debian_tarball" debian/copyright >"$extras/licenses/${package#*:}.txt"
    cp "$recorder_dir"/deps/src/"${name}"_* "$extras/sources/"
  done
fi
echo "Windows tool folder ready: $tool_folder"
