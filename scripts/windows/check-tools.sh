#!/usr/bin/env bash
# Runs the Windows tool folder's drc.exe and sox.exe under wine on the
# synthetic room and compares what they make with Debian's Linux drc and sox
# given the same input, the same base files and the same arguments:
#   - drc.exe: every standard type at 44100 for both speakers, and soft at
#     96000, with the folder's own base files; the same impulse centre must be
#     found, and the filter (PSOutFile) and test convolution (TCOutFile) must
#     agree with Linux's within 1e-6 of their peak. Both builds compile the same
#     source with GCC for x86-64 SSE arithmetic, but DRC's windows and
#     resampling call sin, cos, exp and log, which Windows' C runtime computes
#     to other last bits than glibc; the FFTs spread those differences over the
#     samples. 1e-6 of the peak (-120 dB) is far below 24-bit resolution, so a
#     filter within it is the same filter to any listener.
#   - sox.exe: the soft filters merged into a stereo 32-bit float WAV as Quillet
#     merges them: the same bytes as Linux's SoX. Also: it knows only raw and
#     WAV, and refuses to read a WAV (this build keeps its reader out).
# Prints one line per comparison; fails when any disagrees.
#   scripts/windows/check-tools.sh TOOL_FOLDER [WORK]
# WORK (default build-wine/tools-check) holds the runs and the wine prefix.
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$self")/../.."
repo=$PWD
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 TOOL_FOLDER [WORK]" >&2; exit 2; }
tool_folder=$(realpath "$1")
work=$(realpath -m "${2:-build-wine/tools-check}")
drc_tolerance=1e-6

. scripts/windows/packages.sh
install_missing wine:wine,wine64 drc:drc sox:sox g++:g++
build_dir=${QUILLET_BUILD_DIR:-build}
synthroom=$repo/$build_dir/recorder/synthroom/quillet-synthroom
[ -x "$synthroom" ] || QUILLET_BUILD_DIR=$build_dir scripts/build.sh >/dev/null

rm -rf "$work/linux" "$work/windows" "$work/room"
mkdir -p "$work/room"
g++ -O2 -std=c++20 -o "$work/compare-samples" scripts/windows/compare-samples.cpp
"$synthroom" "$work/room" --rate 44100 --rate 96000 >/dev/null
for side in linux windows; do
  cp -r "$tool_folder/drc-3.2.0/sample" "$work/$side"
  cp "$work"/room/*.pcm "$work/$side/"
done
cp "$tool_folder/sox-14.3.2/sox.exe" "$work/windows/"

export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd.exe /c ver >/dev/null 2>&1
wineserver -p 60 2>/dev/null || true

runs=()
for type in erb minimal soft normal strong; do
  runs+=("$type 44100 Left" "$type 44100 Right")
done
runs+=("soft 96000 Left")

# One DRC run as Quillet makes it; RUN is "TYPE RATE SIDE".
drc_run() { # linux|windows RUN
  local side=$1 type rate speaker
  read -r type rate speaker <<<"$2"
  local name=$type$rate$speaker
  local arguments=(--BCInFile="${speaker}SpeakerImpulseResponse$rate.pcm" --PSOutFile="$name.pcm"
    --TCOutFile="$name.rtc.pcm" "$type$rate.drc")
  cd "$work/$side"
  if [ "$side" = linux ]; then
    drc "${arguments[@]}" >"$name.out" 2>&1
  else
    wine drc.exe "${arguments[@]}" >"$name.out" 2>&1
  fi
}
export -f drc_run
export work

started=$SECONDS
printf '%s\n' "${runs[@]}" | sed 's/^/linux /' >"$work/queue"
printf '%s\n' "${runs[@]}" | sed 's/^/windows /' >>"$work/queue"
failed=0
# Each line of the queue is "SIDE TYPE RATE SPEAKER".
xargs -P "${QUILLET_JOBS:-4}" -L 1 bash -c 'drc_run "$0" "$1 $2 $3"' <"$work/queue" || failed=1
echo "drc: $(( ${#runs[@]} * 2 )) runs in $((SECONDS - started)) s"

status=0
compare() { # LABEL EXPECTED ACTUAL TOLERANCE
  local result
  if result=$("$work/compare-samples" "$2" "$3" "$4"); then
    echo "same   $1: $result"
  else
    echo "DIFFER $1: $result"
    status=1
  fi
}
centre() { # linux|windows NAME
  tr -d '\r' <"$work/$1/$2.out" | grep '^Impulse center found at sample ' || echo "no centre found"
}
same_centres=0
for run in "${runs[@]}"; do
  read -r type rate speaker <<<"$run"
  name=$type$rate$speaker
  linux_centre=$(centre linux "$name")
  windows_centre=$(centre windows "$name")
  if [ "$linux_centre" != "$windows_centre" ] || [ "$linux_centre" = "no centre found" ]; then
    echo "DIFFER $name: Linux says \"$linux_centre\", Windows \"$windows_centre\""
    status=1
  else
    same_centres=$((same_centres + 1))
  fi
  compare "$name filter" "$work/linux/$name.pcm" "$work/windows/$name.pcm" "$drc_tolerance"
  compare "$name test convolution" "$work/linux/$name.rtc.pcm" "$work/windows/$name.rtc.pcm" "$drc_tolerance"
done

echo "same   impulse centre found by DRC: $same_centres of ${#runs[@]} runs"

# SoX merges the Linux filters on both sides, so only SoX is compared.
raw=(-t raw -b 32 -c 1 -e floating-point -r 44100)
wav=(-t wav -b 32 -e floating-point -r 44100)
cp "$work/linux/soft44100Left.pcm" "$work/linux/soft44100Right.pcm" "$work/windows/"
(cd "$work/linux" && sox -M "${raw[@]}" soft44100Left.pcm "${raw[@]}" soft44100Right.pcm "${wav[@]}" Stereo.wav)
(cd "$work/windows" &&
  wine sox.exe -M "${raw[@]}" soft44100Left.pcm "${raw[@]}" soft44100Right.pcm "${wav[@]}" Stereo.wav >sox.out 2>&1) ||
  { echo "sox.exe failed: $(tr -d '\r' <"$work/windows/sox.out")"; status=1; }
compare "sox stereo WAV" "$work/linux/Stereo.wav" "$work/windows/Stereo.wav" 0
if cmp -s "$work/linux/Stereo.wav" "$work/windows/Stereo.wav"; then
  echo "same   sox stereo WAV: byte for byte, header included"
else
  echo "DIFFER sox stereo WAV: the files' bytes differ"
  status=1
fi
formats=$(cd "$work/windows" && wine sox.exe --help 2>&1 | tr -d '\r' | sed -n 's/^AUDIO FILE FORMATS: //p')
if [ "$formats" = "amb raw wav wavpcm" ]; then
  echo "same   sox formats: raw and WAV only ($formats)"
else
  echo "DIFFER sox formats: \"$formats\" instead of raw and WAV only"
  status=1
fi
if (cd "$work/windows" && wine sox.exe Stereo.wav -t raw back.raw >read.out 2>&1); then
  echo "DIFFER sox read a WAV file, which this build should refuse"
  status=1
else
  echo "same   sox refuses to read a WAV: $(tr -d '\r' <"$work/windows/read.out" | head -n 1)"
fi
[ "$failed" = 0 ] || { echo "a DRC run failed"; status=1; }
exit "$status"
