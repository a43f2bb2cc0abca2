#!/usr/bin/env bash
# Cross-builds the sweep recorder for Windows with mingw-w64, against PortAudio
# (DirectSound, WASAPI and MME) and FFTW3 built from Debian's own source
# packages, into OUT/rec_impDS.exe and OUT/rec_impAsio.exe. The libraries
# are kept in OUT/deps and built again only when missing; what that build
# says goes to OUT/deps/build.log, whose end is shown when a step fails.
#   scripts/windows/build-recorder.sh OUT
set -euo pipefail
cd "$(dirname "$0")/../.."
out=$(realpath -m "$1")
deps=$out/deps
prefix=$deps/prefix
mkdir -p "$deps"

if [ ! -f "$prefix/lib/libportaudio.a" ] || [ ! -f "$prefix/lib/libfftw3.a" ]; then
  log=$deps/build.log
  : >"$log"
  failed() {
    echo "recorder: $1 failed; the end of $log:" >&2
    tail -n 40 "$log" >&2
    exit 1
  }
  # Debian's source packages of the same archive as the machine's own.
  . scripts/windows/debian-source.sh
  fetch_debian_source "$deps/apt" "$deps/src" "$log" --download-only portaudio19 fftw3 ||
    failed "fetching the sources of portaudio19 and fftw3"
  rm -rf "$deps/build"
  mkdir -p "$deps/build"
  tar -xzf "$deps"/src/fftw3_*.orig.tar.gz -C "$deps/build" >>"$log" 2>&1 || failed "unpacking FFTW3"
  tar -xzf "$deps"/src/portaudio19_*.orig.tar.gz -C "$deps/build" >>"$log" 2>&1 || failed "unpacking PortAudio"
  jobs=${QUILLET_JOBS:-$(nproc)}

  (cd "$deps"/build/fftw-* &&
    ./configure -q --host=x86_64-w64-mingw32 --prefix="$prefix" --disable-shared --enable-static \
      --disable-fortran --disable-doc --with-our-malloc CC=x86_64-w64-mingw32-gcc-posix &&
    make -s -j"$jobs" && make -s install) >>"$log" 2>&1 || failed "building FFTW3 for Windows"

  # PortAudio 19.6's WASAPI source expects MSVC's headers or mingw's of 2010:
  # take today's mingw-w64 headers, spelled as mingw ships them.
  wasapi=$deps/build/portaudio/src/hostapi/wasapi
  sed -i 's/^#if defined(_MSC_VER) && (_MSC_VER >= 1400)$/#if (defined(_MSC_VER) \&\& (_MSC_VER >= 1400)) || defined(__MINGW64_VERSION_MAJOR)/;
          s/#include <Avrt.h>/#include <avrt.h>/; s/#include <Audioclient.h>/#include <audioclient.h>/;
          0,/#include <functiondiscoverykeys.h>/s//#include <functiondiscoverykeys_devpkey.h>/' "$wasapi/pa_win_wasapi.c"
  rm -rf "$wasapi/mingw-include"
  mkdir -p "$wasapi/mingw-include"
  (cd "$deps/build/portaudio" &&
    ./configure -q --host=x86_64-w64-mingw32 --prefix="$prefix" --disable-shared --enable-static \
      --with-winapi=wmme,directx,wasapi CC=x86_64-w64-mingw32-gcc-posix &&
    make -s -j"$jobs" && make -s install) >>"$log" 2>&1 || failed "building PortAudio for Windows"
fi

# Quillet's own filter maths (standard library and FFTW only) come along, as
# recorder/CMakeLists.txt takes them: a sweep played through a filter is read
# and scaled as Quillet reads the filter.
analysis=src/analysis
x86_64-w64-mingw32-g++-posix -static -O2 -std=c++20 -Irecorder -I"$analysis" -Isrc -I"$prefix/include" \
  -o "$out/rec_impDS.exe" recorder/app/*.cpp recorder/dsp/*.cpp recorder/io/*.cpp \
  "$analysis/StereoFloatWav.cpp" src/tools/WavReader.cpp "$analysis/FftPlans.cpp" "$analysis/Convolver.cpp" "$analysis/FilterHeadroom.cpp" \
  -L"$prefix/lib" -lportaudio -lfftw3 -lwinmm -lole32 -ldsound -luuid -lsetupapi -lksuser
# One program; its name chooses DirectSound or ASIO, as with the Linux links.
cp "$out/rec_impDS.exe" "$out/rec_impAsio.exe"
