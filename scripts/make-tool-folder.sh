#!/usr/bin/env bash
# Builds or repairs a Quillet tool folder from Debian's drc and sox packages.
#   scripts/make-tool-folder.sh [--demo] [--build-dir DIR] TOOL_FOLDER
#   scripts/make-tool-folder.sh --copy-programs --drc-data DATA --drc DRC --sox SOX
#                               --recorder RECORDER TOOL_FOLDER
# Layout:
#   drc-3.2.0/sample   drc.exe (link to drc), the base parameter files
#                      erb|minimal|soft|normal|strong + 44100|48000|88200|96000
#                      + .drc, and the target and microphone files they name
#   ConvolverFilters   the finished filters
#   sox-14.3.2/sox.exe link to sox
#   Rec_imp.win32      rec_impDS.exe and rec_impAsio.exe, links to the sweep
#                      recorder built in DIR/recorder/rec_imp
# Running it again recreates what is missing and re-points links; recordings,
# filters, points files and any file the user put there are left alone.
# --demo adds the synthetic room's impulse responses for all four rates to the
# sample folder, but never over a file that is already there.
# DIR defaults to $QUILLET_BUILD_DIR or build/ in the repository. Installed as
# quillet-tool-folder, it takes the recorder installed beside it instead.
# The second form lays out a folder that leaves this machine (the Windows one):
# DATA is a DRC install's share/drc (config/, target/, mic/; default
# /usr/share/drc), DRC, SOX and RECORDER the programs, which are copied
# (replacing older copies, since they are ours) rather than linked.
set -euo pipefail
# Few programs are started on a folder that is already complete: scripts/run.sh
# runs this on every start.
self=$(readlink -f "$0")
here=${self%/*}
repo=${here%/*}
installed_tools="$repo/lib/quillet"
demo=0
build_dir=""
tool_folder=""
drc_data=/usr/share/drc
drc=""
sox=""
recorder=""
copy_programs=0
while [ $# -gt 0 ]; do
  case "$1" in
    --demo) demo=1 ;;
    --copy-programs) copy_programs=1 ;;
    --build-dir | --drc-data | --drc | --sox | --recorder)
      [ $# -ge 2 ] && [ -n "$2" ] || { echo "$1 needs a path" >&2; exit 2; }
      case "$1" in
        --build-dir) build_dir=$2 ;;
        --drc-data) drc_data=$2 ;;
        --drc) drc=$2 ;;
        --sox) sox=$2 ;;
        --recorder) recorder=$2 ;;
      esac
      shift ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) [ -z "$tool_folder" ] || { echo "only one tool folder, please" >&2; exit 2; }; tool_folder=$1 ;;
  esac
  shift
done
if [ -z "$tool_folder" ]; then
  echo "usage: $(basename "$0") [--demo] [--build-dir DIR] TOOL_FOLDER" >&2
  echo "       $(basename "$0") --copy-programs --drc-data DATA --drc DRC --sox SOX --recorder RECORDER TOOL_FOLDER" >&2
  exit 2
fi
# The links must hold from any folder, so a relative build folder is made absolute.
case $build_dir in
  "" | /*) ;;
  *) build_dir=$PWD/$build_dir ;;
esac
given_recorder=$recorder
if [ -n "$build_dir" ]; then
  recorder="$build_dir/recorder/rec_imp"
  synthroom="$build_dir/recorder/synthroom/quillet-synthroom"
elif [ ! -f "$repo/CMakeLists.txt" ] && [ -d "$installed_tools" ]; then
  recorder="$installed_tools/rec_imp"
  synthroom="$installed_tools/quillet-synthroom"
else
  build_dir=$(cd "$repo" && mkdir -p "${QUILLET_BUILD_DIR:-build}" && cd "${QUILLET_BUILD_DIR:-build}" && pwd)
  recorder="$build_dir/recorder/rec_imp"
  synthroom="$build_dir/recorder/synthroom/quillet-synthroom"
fi
[ -z "$given_recorder" ] || recorder=$(realpath -m "$given_recorder")

# The program given on the command line, or the installed one.
program_of() { # GIVEN COMMAND NAME
  if [ -n "$1" ]; then
    [ -f "$1" ] || { echo "$3: no program $1" >&2; return 1; }
    realpath "$1"
  else
    command -v "$2" || { echo "$3 is not installed (apt-get install $2)." >&2; return 1; }
  fi
}
drc=$(program_of "$drc" drc DRC) || exit 1
sox=$(program_of "$sox" sox SoX) || exit 1
config=$drc_data/config
[ -d "$config" ] || { echo "DRC's base files are not in $config (apt-get install drc)." >&2; exit 1; }

mkdir -p "$tool_folder"
tool_folder=$(cd "$tool_folder" && pwd)
sample="$tool_folder/drc-3.2.0/sample"
mkdir -p "$sample" "$tool_folder/ConvolverFilters" "$tool_folder/sox-14.3.2" "$tool_folder/Rec_imp.win32"

# A link of ours is (re)pointed; a real file of the same name is the user's.
place_link() {
  local target=$1 link=$2
  if [ -L "$link" ] && [ "$link" -ef "$target" ]; then
    return 0
  elif [ -L "$link" ] || [ ! -e "$link" ]; then
    ln -sfn "$target" "$link"
  elif [ "$(readlink -f "$link")" != "$(readlink -f "$target")" ]; then
    echo "kept $link (not a link made by this script)"
  fi
}

# Copied only when missing (or left empty by an interrupted copy), so edits stay.
place_copy() {
  local source=$1 destination=$2
  if [ ! -s "$destination" ]; then
    cp "$source" "$destination.part"
    mv -f "$destination.part" "$destination"
  fi
}

# A program of ours: linked to the installed one, or copied for another machine.
place_program() {
  local program=$1 destination=$2
  if [ "$copy_programs" = 0 ]; then
    place_link "$program" "$destination"
  elif ! cmp -s "$program" "$destination"; then
    rm -f "$destination.part"
    cp "$program" "$destination.part"
    mv -f "$destination.part" "$destination"
  fi
}

place_program "$drc" "$sample/drc.exe"
place_program "$sox" "$tool_folder/sox-14.3.2/sox.exe"

declare -A khz_of=([44100]=44.1 [48000]=48.0 [88200]=88.2 [96000]=96.0)
for rate in 44100 48000 88200 96000; do
  khz=${khz_of[$rate]}
  for type in erb minimal soft normal strong; do
    place_copy "$config/$khz kHz/$type-$khz.drc" "$sample/$type$rate.drc"
  done
done
# The base files name a target curve and a microphone file of their own by
# bare name, read from the folder DRC runs in. Quillet passes its own on the
# command line; these keep a base file usable by itself. One awk reads every
# base file and prints "<kHz> <name>" for each such line.
declare -A named=()
while read -r khz file; do
  [ -z "${named["$khz $file"]:-}" ] || continue
  named["$khz $file"]=1
  for source in "$drc_data/target/$khz kHz/$file" "$drc_data/mic/$file"; do
    if [ -f "$source" ]; then place_copy "$source" "$sample/$file"; break; fi
  done
  [ -e "$sample/$file" ] || echo "DRC's base files name $file, which DRC did not ship here." >&2
done < <(awk '/^(PSPointsFile|MCPointsFile) *=/ {
    rate = FILENAME; sub(/ kHz\/[^\/]*$/, "", rate); sub(/.*\//, "", rate)
    name = $0; sub(/^[^=]*= */, "", name); sub(/[ #].*/, "", name)
    print rate, name
  }' "$config/"*" kHz/"*.drc)

if [ -f "$recorder" ] && { [ "$copy_programs" = 1 ] || [ -x "$recorder" ]; }; then
  place_program "$recorder" "$tool_folder/Rec_imp.win32/rec_impDS.exe"
  place_program "$recorder" "$tool_folder/Rec_imp.win32/rec_impAsio.exe"
elif [ -n "$given_recorder" ]; then
  echo "The sweep recorder $recorder is missing." >&2
  exit 1
else
  echo "The sweep recorder is not built yet ($recorder): Rec_imp.win32 stays without rec_impDS.exe and rec_impAsio.exe."
fi

if [ "$demo" = 1 ]; then
  if [ ! -x "$synthroom" ]; then
    echo "The synthetic room is not built ($synthroom): run scripts/build.sh first." >&2
    exit 1
  fi
  "$synthroom" "$sample" --keep-existing
fi
echo "Tool folder ready: $tool_folder"
