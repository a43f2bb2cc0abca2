#!/usr/bin/env bash
# Replays every script and interpreter line Quillet writes under wine's real
# cmd.exe and under Quillet's own stand-in interpreter, and fails when the two
# differ in what the tools received, which files ended up where, or what
# Quillet's parsers read from the tools' output.
#
# For each tool folder name below, Quillet's core (tools_windows_scripts_driver)
# records both speakers, lists the devices and makes a standard and a custom
# filter, with logging stand-ins for the recorder, drc.exe and sox.exe, and
# notes every text it hands the interpreter. Then, from the same fresh tool
# folder each time:
#   - Linux: the same texts go through the stand-in interpreter again;
#   - wine:  the scripts are moved to the Windows form of the folder, encoded
#            by Quillet's own Windows code (src/tools/ConsoleCodePage) and run
#            by "cmd.exe /c TEXT" started the way Quillet starts it.
# Last, a deliberately changed script line must make the comparison fail.
# Then the recorder's Windows build lists and records through wine's
# DirectSound (see recorder_check below), the Windows test programs run under
# wine (scripts/windows/wine-tests.sh), and the setup program is installed into
# a fresh prefix and the installed Quillet driven end to end
# (scripts/windows/check-program.sh). The Windows build is
# scripts/windows/build-quillet.sh's, in build-windows/ (or
# $QUILLET_WINDOWS_BUILD_DIR); one test audio server serves every recording.
#   scripts/test-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

need=()
command -v wine >/dev/null || need+=(wine wine64)
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64)
for tool in Xvfb:xvfb xdotool:xdotool import:imagemagick xdpyinfo:x11-utils makensis:nsis pactl:pulseaudio-utils \
  pulseaudio:pulseaudio; do
  command -v "${tool%%:*}" >/dev/null || need+=("${tool#*:}")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}"
  if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo -n); fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}" </dev/null
fi

build_dir=${QUILLET_BUILD_DIR:-build}
QUILLET_BUILD_DIR=$build_dir scripts/build.sh -DQUILLET_TEST_HOOK=ON >/dev/null
win_build=$(realpath -m "${QUILLET_WINDOWS_BUILD_DIR:-build-windows}")
windows_build_start=$SECONDS
scripts/windows/build-quillet.sh "$win_build" || { echo "windows: the Windows build failed (above)" >&2; exit 1; }
echo "windows: the Windows build is up to date ($((SECONDS - windows_build_start)) s)"
driver=$repo/$build_dir/tests/tools/tools_windows_scripts_driver
out=$repo/build-wine
rm -rf "$out/cases"
mkdir -p "$out/bin" "$out/cases"

# The stand-ins, natively and for Windows, from one source.
mingw=(x86_64-w64-mingw32-g++-posix -static -O1 -std=c++20)
g++ -O1 -std=c++20 -o "$out/bin/standin" scripts/windows/standin.cpp
"${mingw[@]}" -o "$out/bin/standin.exe" scripts/windows/standin.cpp
"${mingw[@]}" -municode -Isrc -o "$out/bin/encode-script.exe" scripts/windows/encode-script.cpp src/tools/ConsoleCodePage.cpp
"${mingw[@]}" -municode -o "$out/bin/run-interpreter.exe" scripts/windows/run-interpreter.cpp

export WINEPREFIX=$out/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# An English code page, so the check means the same on every machine.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd.exe /c ver >/dev/null
wineserver -p 60 2>/dev/null || true
mkdir -p "$out/d-drive"
ln -sfn "$out/d-drive" "$WINEPREFIX/dosdevices/d:"

# A Windows path as this machine's file system has it.
unix_path() {
  local path=$1 drive=${1:0:2}
  case "$drive" in
    C: | c:) path=$WINEPREFIX/drive_c${path:2} ;;
    D: | d:) path=$out/d-drive${path:2} ;;
    *) echo "no drive for $1" >&2; return 1 ;;
  esac
  printf '%s' "${path//\\//}"
}

# A tool folder holding only the stand-ins and the target points a run writes first.
fresh_tool_folder() { # ROOT-ON-DISK STANDIN POINTS
  rm -rf "$1"
  mkdir -p "$1/drc-3.2.0/sample" "$1/sox-14.3.2" "$1/Rec_imp.win32" "$1/ConvolverFilters"
  cp "$2" "$1/drc-3.2.0/sample/drc.exe"
  cp "$2" "$1/sox-14.3.2/sox.exe"
  cp "$2" "$1/Rec_imp.win32/rec_impDS.exe"
  cp "$3" "$1/drc-3.2.0/sample/QuilletCustomizedPoints.txt"
}

# Every file of the tool folder and of the working directory, relative.
files_of() { # ROOT WORK
  (cd "$1" && find . -type f | sed 's|^\.|tool folder|') | LC_ALL=C sort
  (cd "$2" && find . -type f ! -name interpreter-texts.txt | sed 's|^\.|working directory|') | LC_ALL=C sort
}

# Replaces the Linux place of the tool folder by the Windows one in a text file.
move_text() { # FILE FROM TO
  python3 - "$@" <<'EOF'
import sys
path, old, new = sys.argv[1:]
text = open(path, encoding="utf-8", newline="").read()
open(path, "w", encoding="utf-8", newline="").write(text.replace(old, new))
EOF
}

# PARENT|NAME: the tool folder is PARENT\NAME on Windows.
cases=(
  'C:|R&D 100% (a)'
  'C:|a^b!c'
  'C:\Home|José Müller'
  'C:\Program Files (x86)|Room Correction'
  'D:|Quillet tools'
)

# One case. ALTER "line" changes one script line on the Windows side;
# "missing" takes the sample folder away and leaves a decoy drc.exe in the
# working directory, which neither interpreter may start.
# Returns 1 when the two runs differ, 2 (after saying why) when the case could
# not be run through: a run that did not finish cleanly, a hung interpreter.
# Its caller reads the code, so set -e is off in here: every step is checked.
check_case() { # NUMBER PARENT NAME ALTER
  local n=$1 parent=$2 name=$3 alter=$4
  local dir=$out/cases/$n
  local lin=$dir/lin win=$dir/win
  mkdir -p "$lin/work" "$win"
  local lin_root=$lin/$name
  local win_root=$parent\\$name win_work='C:\work\case'$n
  local win_root_disk win_work_disk
  win_root_disk=$(unix_path "$win_root")
  win_work_disk=$(unix_path "$win_work")

  # Quillet writes and runs everything once on Linux; its texts and scripts stay.
  if ! (cd "$lin/work" && "$driver" run "$lin_root" "$out/bin/standin" >"$dir/run.txt" 2>&1); then
    echo "case $n ($name): Quillet's runs with the stand-ins did not finish cleanly:" >&2
    cat "$dir/run.txt" >&2
    return 2
  fi
  cp "$lin_root/drc-3.2.0/sample/QuilletCustomizedPoints.txt" "$dir/points.txt" || return 2
  find "$lin/work" -type f ! -name '*.bat' ! -name interpreter-texts.txt -delete

  # The same texts again, from a fresh folder, through the stand-in interpreter.
  fresh_tool_folder "$lin_root" "$out/bin/standin" "$dir/points.txt"
  if [ "$alter" = missing ]; then
    rm -rf "$lin_root/drc-3.2.0/sample"
    cp "$out/bin/standin" "$lin/work/drc.exe"
  fi
  if ! (cd "$lin/work" && QUILLET_STANDIN_LOG=$lin/calls.txt "$driver" replay >"$lin/replay.txt" 2>&1); then
    echo "case $n ($name): the stand-in interpreter's replay failed (a text stopped at the time limit?):" >&2
    tail -n 20 "$lin/replay.txt" >&2
    return 2
  fi
  (cd "$lin/work" && "$driver" parse >"$lin/parsed.txt" 2>&1)
  files_of "$lin_root" "$lin/work" >"$lin/files.txt"
  # The Linux run names its places the Linux way; the wine run's names are the reference.
  python3 - "$lin/calls.txt" "$lin/work" "$win_work" "$lin/" "$parent\\" <<'EOF'
import sys
path, work, win_work, prefix, win_prefix = sys.argv[1:]
lines = open(path, encoding="utf-8").read().splitlines() if __import__("os").path.exists(path) else []
out = []
for line in lines:
    fields = line.split("\t")
    if fields[0] == "sox":  # run directly, never through the interpreter
        continue
    fields = [f.replace(work, win_work).replace(prefix, win_prefix) for f in fields]
    out.append("\t".join([fields[0]] + [f.replace("/", "\\") for f in fields[1:]]))
open(path + ".windows", "w", encoding="utf-8").write("".join(l + "\n" for l in out))
EOF

  # The Windows run: the same scripts, moved and encoded as the Windows build writes them.
  rm -rf "$win_work_disk"
  mkdir -p "$win_work_disk"
  fresh_tool_folder "$win_root_disk" "$out/bin/standin.exe" "$dir/points.txt"
  if [ "$alter" = missing ]; then
    rm -rf "$win_root_disk/drc-3.2.0/sample"
    cp "$out/bin/standin.exe" "$win_work_disk/drc.exe"
  fi
  local script
  for script in "$lin/work"/*.bat; do
    cp "$script" "$win/source.bat"
    move_text "$win/source.bat" "$lin/" "$parent\\"
    if [ "$alter" = line ] && [ "$(basename "$script")" = drcWrapperRunDRCLeftsoft_44100.bat ]; then
      sed -i 's/soft44100.drc\r$/--PSOutWindow=1 soft44100.drc\r/' "$win/source.bat"
    fi
    (cd "$win" && wine "$out/bin/encode-script.exe" source.bat encoded.bat >/dev/null) ||
      { echo "case $n ($name): the Windows build could not encode $(basename "$script")" >&2; return 2; }
    cp "$win/encoded.bat" "$win_work_disk/$(basename "$script")"
  done
  # A text's own failure is part of the comparison (the "missing" case fails
  # on purpose); the runner's codes (see run-interpreter.cpp) fail the case.
  local i=0 text code stuck=0
  while IFS= read -r text; do
    i=$((i + 1))
    printf '%s' "$text" >"$win/text$i.txt"
    move_text "$win/text$i.txt" "$lin/" "$parent\\"
    code=0
    (cd "$win_work_disk" && QUILLET_STANDIN_LOG=$win/calls.txt wine "$out/bin/run-interpreter.exe" \
      "$(winepath -w "$win/text$i.txt" 2>/dev/null)" >"$win/interpreter$i.txt" 2>&1) || code=$?
    case $code in
      124 | 125 | 126)
        echo "case $n ($name): cmd.exe /c $text: $(grep -a '^run-interpreter:' "$win/interpreter$i.txt" | tr -d '\r')" >&2
        stuck=1
        ;;
    esac
  done <"$lin/work/interpreter-texts.txt"
  [ "$stuck" = 0 ] || return 2
  touch "$win/calls.txt"
  (cd "$win_work_disk" && "$driver" parse >"$win/parsed.txt" 2>&1)
  files_of "$win_root_disk" "$win_work_disk" >"$win/files.txt"

  local same=0
  diff -u --label "stand-in interpreter" --label "cmd.exe" "$lin/calls.txt.windows" "$win/calls.txt" >"$dir/calls.diff" || same=1
  diff -u --label "stand-in interpreter" --label "cmd.exe" "$lin/files.txt" "$win/files.txt" >"$dir/files.diff" || same=1
  diff -u --label "stand-in interpreter" --label "cmd.exe" "$lin/parsed.txt" "$win/parsed.txt" >"$dir/parsed.diff" || same=1
  [ -s "$win/calls.txt" ] || same=1
  if [ "$alter" = missing ] && grep -q '^drc' "$win/calls.txt" "$lin/calls.txt.windows"; then
    echo "case $n: a drc.exe ran although its folder was missing" >&2
    same=1
  fi
  return $same
}

status=0
n=0
for c in "${cases[@]}"; do
  n=$((n + 1))
  parent=${c%%|*}
  name=${c#*|}
  result=0
  check_case "$n" "$parent" "$name" "" || result=$?
  if [ "$result" = 0 ]; then
    printf 'windows scripts %-40s same under cmd.exe (%s calls)\n' "$parent\\$name" "$(wc -l <"$out/cases/$n/win/calls.txt")"
  elif [ "$result" = 1 ]; then
    status=1
    echo "windows scripts $parent\\$name: cmd.exe and the stand-in interpreter differ" >&2
    cat "$out/cases/$n"/*.diff >&2
  else
    status=1
    echo "windows scripts $parent\\$name: FAILED before the comparison (see above)" >&2
  fi
done

# A script whose folder is missing ends at its first line, on both.
n=$((n + 1))
result=0
check_case "$n" 'C:' 'R&D 100% (a)' missing || result=$?
if [ "$result" = 0 ]; then
  echo "windows scripts: with the sample folder missing, both stop at the folder change"
elif [ "$result" = 1 ]; then
  status=1
  echo "windows scripts: with the sample folder missing, cmd.exe and the stand-in interpreter differ" >&2
  cat "$out/cases/$n"/*.diff >&2
else
  status=1
  echo "windows scripts: with the sample folder missing, FAILED before the comparison (see above)" >&2
fi

# The check must see a difference when there is one.
n=$((n + 1))
result=0
check_case "$n" 'C:' 'R&D 100% (a)' line || result=$?
if [ "$result" = 0 ]; then
  echo "windows scripts: a changed script line went unnoticed" >&2
  status=1
elif [ "$result" = 1 ]; then
  echo "windows scripts: a changed script line is noticed, as it must be"
else
  status=1
  echo "windows scripts: with a changed script line, FAILED before the comparison (see above)" >&2
fi
# The recorder's Windows build: its device list and one loopback recording
# through wine's DirectSound, which reaches a private PulseAudio server with
# one null sink; the Linux build records the same way for comparison.
recorder_check() {
  local dir=$out/recorder
  mkdir -p "$dir"
  cp "$win_build"/recorder/rec_imp*.exe "$dir/" || { echo "recorder: the Windows build has no recorder" >&2; return 1; }
  local ok=0
  (
    export XDG_RUNTIME_DIR=$pulse_dir
    cd "$dir"
    rm -f recImpOutput.txt windows.pcm linux.pcm
    wine rec_impDS.exe -l >recImpOutput.txt 2>&1 || true
    local found=0
    for name in "Primary Sound Driver" "PulseAudio" "Null Output" "Monitor of Null Output"; do
      tr -d '\r' <recImpOutput.txt | grep -qx " *Name = $name" || { echo "recorder: rec_impDS.exe -l lists no \"$name\"" >&2; found=1; }
    done
    "$driver" parse | grep -E "^(playback|recording) device" >devices.txt
    grep -qx "playback device: Null Output" devices.txt && grep -qx "recording device: Monitor of Null Output" devices.txt ||
      { echo "recorder: Quillet's parser does not read the Windows list as expected:" >&2; cat devices.txt >&2; found=1; }
    # The index of the device named NAME with channels in DIRECTION ("Output" or "Input").
    index_of() {
      tr -d '\r' <recImpOutput.txt | awk -v name="$1" -v dir="$2 Channels" '
        /^Device: #/ { gsub(/[^0-9]/, "", $2); device = $2 }
        /Name = / { sub(/^ *Name = /, ""); current = $0 }
        index($0, dir " = ") && current == name { n = $NF; if (n + 0 > 0) { print device; exit } }'
    }
    # A run the host spoils (a dropout, an underrun, a stream that would not
    # start on a busy machine) fails as it must, and says nothing of the
    # build; it is made again, and only a build that fails every time fails
    # the check. The last run's words are shown, since CI keeps no files.
    #   record_clean LOG FILE COMMAND...
    # Real-time scheduling, where the system grants it, keeps a loaded
    # machine from starving the recorder's audio thread.
    record_clean() {
      local log=$1 file=$2 attempt rt=()
      shift 2
      if command -v chrt >/dev/null 2>&1 && chrt -f 5 true >/dev/null 2>&1; then rt=(chrt -f 5); fi
      for attempt in 1 2 3 4 5 6; do
        rm -f "$file"
        "${rt[@]}" "$@" >"$log" 2>&1 || true
        if "$driver" impulse "$file" 48000; then return 0; fi
        echo "recorder: attempt $attempt of \"$*\" gave no clean impulse; it said:" >&2
        tr -d '\r' <"$log" | tail -n 15 >&2
        sleep 2
      done
      return 1
    }
    local play record
    play=$(index_of "Null Output" Output)
    record=$(index_of "Monitor of Null Output" Input)
    record_clean record-windows.txt windows.pcm wine rec_impDS.exe windows.pcm 48000 20 21000 3 "0:$play" "0:$record" || found=1
    "$repo/$build_dir/recorder/rec_imp" -l >linux-list.txt 2>&1 || true
    local linux_device
    linux_device=$(awk '/^Device: #/ { gsub(/[^0-9]/, "", $2); device = $2 } /Name = pulse$/ { print device; exit }' linux-list.txt)
    record_clean record-linux.txt linux.pcm "$repo/$build_dir/recorder/rec_imp" linux.pcm 48000 20 21000 3 "0:$linux_device" "0:$linux_device" || found=1
    if wine rec_impAsio.exe -l >asio.txt 2>&1 || ! grep -q "built without ASIO" asio.txt; then
      echo "recorder: rec_impAsio.exe does not say plainly that it has no ASIO:" >&2
      cat asio.txt >&2
      found=1
    fi
    exit $found
  ) || ok=1
  return $ok
}

# One test audio server for every recording below. One null sink, so that its
# name and its monitor's name each mean one device; and a "Microphone" that
# mixes the monitor to mono, so that one input hears both speakers as a room
# microphone does.
pulse_dir=$(mktemp -d)
chmod 700 "$pulse_dir"
stop_audio_server() {
  kill "$(cat "$pulse_dir/pulse/pid" 2>/dev/null)" 2>/dev/null || true
  rm -rf "$pulse_dir"
}
trap 'wineserver -k 2>/dev/null || true; stop_audio_server' EXIT
XDG_RUNTIME_DIR=$pulse_dir QUILLET_AUDIO_RATES=48000 scripts/start-audio-server.sh
XDG_RUNTIME_DIR=$pulse_dir pactl load-module module-remap-source source_name=mic master=nullsink.monitor \
  channels=1 channel_map=mono remix=yes source_properties=device.description=Microphone >/dev/null ||
  echo "windows: the test audio server has no Microphone; the program check's recording will fail" >&2

if recorder_check; then
  echo "windows recorder: rec_impDS.exe lists the DirectSound devices and records one clean impulse under wine"
else
  status=1
  echo "windows recorder: FAILED (see $out/recorder)" >&2
fi

# The Windows test programs, in the prefix the checks above used.
tests_start=$SECONDS
if scripts/windows/wine-tests.sh "$win_build"; then
  echo "windows tests: the Windows test programs pass under wine ($((SECONDS - tests_start)) s)"
else
  status=1
  echo "windows tests: FAILED (above; logs in $win_build/wine-tests)" >&2
fi
wineserver -k 2>/dev/null || true

# The setup program, installed into a fresh prefix and driven as a user would.
program_start=$SECONDS
program_check() {
  local setup_dir=$win_build/setup
  scripts/windows/make-setup.sh "$win_build/quillet" "$setup_dir" >"$out/make-setup.txt" 2>&1 ||
    { echo "program check: make-setup.sh failed; its end:" >&2; tail -n 30 "$out/make-setup.txt" >&2; return 1; }
  local setup
  setup=$(find "$setup_dir" -maxdepth 1 -name 'Quillet-*-setup.exe' | head -n 1)
  [ -n "$setup" ] || { echo "program check: make-setup.sh made no Quillet-<version>-setup.exe" >&2; return 1; }
  scripts/windows/check-tools.sh "$setup_dir/stage/tools" "$out/tools-check" || return 1
  scripts/windows/check-setup.sh "$setup" "$setup_dir/stage/tools" "$out/setup-check" || return 1
  XDG_RUNTIME_DIR=$pulse_dir scripts/windows/check-program.sh "$win_build" "$repo/$build_dir" "$setup" "$out/program"
}
if program_check; then
  echo "windows program: installed, started from the Start menu and driven end to end ($((SECONDS - program_start)) s)"
else
  status=1
  echo "windows program: FAILED (above; files in $out/program)" >&2
fi
exit "$status"
