#!/usr/bin/env bash
# The whole-program check of the Windows build, as a user meets it: the setup
# program is installed silently into a fresh wine prefix under a virtual X
# display, and the installed Quillet is started and driven there.
#   scripts/windows/check-program.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR SETUP_EXE WORK_DIR
# What it proves, each step saying so on one line or failing with the reason:
#  - the Start-menu entry starts quillet.exe in the tool folder in Documents:
#    its window shows, Ctrl+Q typed into it closes it, and the settings file
#    appears in that folder;
#  - all five standard types and one custom filter at 44100 through wine's
#    real cmd.exe with the Windows drc.exe and sox.exe, on the synthetic
#    room's recordings, give the same filters as the Linux build on the same
#    recordings (compared sample by sample, see compare_filters below), and
#    the custom filter's record lies beside it;
#  - the Record Sweep tab records both speakers through rec_impDS.exe on wine's
#    DirectSound, from the test audio server's "Microphone", a mono mix of the
#    null sink's monitor (the server must run already: XDG_RUNTIME_DIR): either
#    both come back clean, or every attempt is refused for audio wine lost, in
#    those words on the status line, with the earlier pair kept unchanged;
#  - the Results tab computes and draws the filters.
# The runs are driven by quillet-test-hook.exe, the same program with a hook
# that takes its commands from a file (src/testhook), placed for the check
# beside the installed quillet.exe, so it uses the installed DLLs, plugins and
# tool folder; the installed quillet.exe itself carries no hook. Pictures of
# the window as X shows it go to WORK_DIR/shots.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
win_build=$(realpath "$1")
linux_build=$(realpath "$2")
setup=$(realpath "$3")
work=$(realpath -m "$4")
driver=$linux_build/tests/tools/tools_windows_scripts_driver
shots=$work/shots
rm -rf "$work"
mkdir -p "$work" "$shots"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8 LC_ALL=C.UTF-8
export WINEPREFIX=$work/prefix
# Wine links the user's Documents to the home folder: a home of the check's own.
export HOME=$work/home
mkdir -p "$HOME"

fail() {
  echo "program check: $*" >&2
  exit 1
}

# A virtual display on a free number; wine must see it from the prefix's first start.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.txt" 2>&1 &
xvfb_pid=$!
trap 'wineserver -k 2>/dev/null || true; kill "$xvfb_pid" 2>/dev/null || true' EXIT
export DISPLAY=:$display
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start on $DISPLAY: $(cat "$work/xvfb.txt")"

start=$SECONDS
wineboot -i >"$work/wineboot.txt" 2>&1 || fail "wineboot failed: $(tail -n 5 "$work/wineboot.txt")"
wineserver -w
wine "$setup" /S >"$work/setup.txt" 2>&1 || fail "the silent setup failed: $(tail -n 5 "$work/setup.txt")"
wineserver -w
echo "program check: installed $(basename "$setup") silently into a fresh prefix ($((SECONDS - start)) s)"

drive_c=$WINEPREFIX/drive_c
program=$(find "$drive_c" -iname quillet.exe -type f | head -n 1)
[ -n "$program" ] || fail "the setup installed no quillet.exe"
program_dir=$(dirname "$program")
# Documents is a link (to the home folder), which find does not enter.
tools=$(find "$drive_c"/users/*/Documents/ -maxdepth 2 -type d -name drc-3.2.0 | head -n 1)
[ -n "$tools" ] || fail "the setup laid out no tool folder in the user's Documents"
tools=$(realpath "$(dirname "$tools")")
shortcut=$(find "$drive_c" -iname '*.lnk' -ipath '*Start Menu*' | grep -i quillet | grep -vi uninst | head -n 1)
[ -n "$shortcut" ] || fail "the setup made no Start-menu entry for Quillet"
echo "program check: quillet.exe in $(winepath -w "$program_dir"), the tool folder in $(winepath -w "$tools")"

# The window of a Quillet process, once it shows.
window_of() { # SECONDS
  local id
  for _ in $(seq 1 $(($1 * 5))); do
    id=$(xdotool search --onlyvisible --name '^Quillet$' 2>/dev/null | head -n 1) && [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}

# The Start-menu entry, as a user starts it.
rm -f "$tools/QuilletOptions.data"
(cd "$tools/.." && wine start /wait "$(winepath -w "$shortcut")" >"$work/start-menu.txt" 2>&1) &
start_menu=$!
window=$(window_of 60) || fail "the Start-menu entry showed no Quillet window in 60 s"
sleep 2
import -window "$window" "$shots/start-menu.png"
xdotool windowfocus --sync "$window" key --clearmodifiers ctrl+q
for _ in $(seq 1 100); do kill -0 "$start_menu" 2>/dev/null || break; sleep 0.2; done
kill -0 "$start_menu" 2>/dev/null && fail "Quillet did not close on Ctrl+Q"
[ -f "$tools/QuilletOptions.data" ] || fail "Quillet started from the Start menu saved no settings in the tool folder"
echo "program check: the Start-menu entry starts Quillet in the tool folder (its settings file is there after Ctrl+Q)"

# The hook's copy of the program, beside the installed one.
cp "$win_build/tests/quillet-test-hook.exe" "$program_dir/"
hooked=$(winepath -w "$program_dir/quillet-test-hook.exe")
# Runs COMMANDS through the hooked program in the tool folder; its log is LOG.
drive() { # NAME COMMANDS...
  local name=$1 code=0
  shift
  printf '%s\n' "$@" >"$work/$name.commands"
  (cd "$tools" && timeout 900 wine "$hooked" --test-hook "$(winepath -w "$work/$name.commands")" \
    "$(winepath -w "$work/$name.log")" >"$work/$name.out" 2>&1) || code=$?
  # The Windows build writes its log with CR LF.
  tr -d '\r' <"$work/$name.log" >"$work/$name.txt" 2>/dev/null || true
  sed 's/^/    /' "$work/$name.txt"
  [ "$code" = 0 ] && grep -qx done "$work/$name.txt"
}

# The same recordings for both builds: the synthetic room at 44100.
synthroom=$linux_build/recorder/synthroom/quillet-synthroom
"$synthroom" "$tools/drc-3.2.0/sample" --rate 44100 >/dev/null || fail "the synthetic room wrote no recordings"
linux_tools=$work/linux-tools
scripts/make-tool-folder.sh --build-dir "$linux_build" "$linux_tools" >"$work/linux-tool-folder.txt" 2>&1 ||
  fail "the Linux tool folder could not be made: $(tail -n 5 "$work/linux-tool-folder.txt")"
cp "$tools"/drc-3.2.0/sample/*SpeakerImpulseResponse44100.pcm "$linux_tools/drc-3.2.0/sample/"
filter_commands=("standard 44100 erb minimal soft normal strong" "custom 44100")

start=$SECONDS
drive filters "${filter_commands[@]}" "shot $(winepath -w "$shots/custom-tab.png")" ||
  fail "the filter runs under wine did not all finish (above; $work/filters.out)"
echo "program check: five standard types and a custom filter made by quillet.exe through cmd.exe ($((SECONDS - start)) s)"
start=$SECONDS
printf '%s\n' "${filter_commands[@]}" >"$work/linux.commands"
(cd "$linux_tools" && QT_QPA_PLATFORM=offscreen timeout 1200 "$linux_build/quillet-test-hook" \
  --test-hook "$work/linux.commands" "$work/linux.log" >"$work/linux.out" 2>&1) ||
  { cat "$work/linux.log" >&2 || true; fail "the Linux build's filter runs failed ($work/linux.out)"; }
echo "program check: the Linux build made the same filters from the same recordings ($((SECONDS - start)) s)"

# The same DRC and SoX releases built for two systems: the filters must agree
# within 1e-6 of their peak, as check-tools.sh holds the tools themselves to
# (Windows' C runtime computes sin, cos, exp and log to other last bits than
# glibc; -120 dB is far below what any listener or a changed script line makes).
compare_filters() {
  g++ -O2 -std=c++20 -o "$work/compare-samples" scripts/windows/compare-samples.cpp || return 1
  local type result bad=0
  for type in ERB MINIMAL SOFT NORMAL STRONG CUSTOM_1; do
    local name=Stereo44100$type.wav
    if result=$("$work/compare-samples" "$linux_tools/ConvolverFilters/$name" "$tools/ConvolverFilters/$name" 1e-6); then
      echo "program check: $name the same as the Linux build's: $result"
    else
      echo "program check: $name differs from the Linux build's: $result" >&2
      bad=1
    fi
  done
  return $bad
}
compare_filters || fail "quillet.exe's filters differ from the Linux build's"
record=$tools/ConvolverFilters/Stereo44100CUSTOM_1.txt
[ -f "$record" ] || fail "the custom filter's record Stereo44100CUSTOM_1.txt is missing"
# The record names each recording with its file time, which differs between
# the two copies of the same recordings; everything else must agree.
record_text() { tr -d '\r' <"$1" | sed 's/, recorded [0-9][0-9-]* [0-9:]*$/, recorded (time)/'; }
diff <(record_text "$record") <(record_text "$linux_tools/ConvolverFilters/Stereo44100CUSTOM_1.txt") >"$work/record.diff" ||
  fail "the custom filter's record differs from the Linux build's: $(cat "$work/record.diff")"
echo "program check: the custom filter's record lies beside it and reads as the Linux build's"

# The Results tab on the filters made above, drawn on the screen; X's own
# pictures of it are taken while the hook waits.
shoot_when() { # LOG PATTERN PICTURE: once LOG has a line matching PATTERN
  for _ in $(seq 1 1500); do
    if grep -q "$2" "$1" 2>/dev/null; then
      sleep 1
      local id
      id=$(xdotool search --onlyvisible --name '^Quillet$' 2>/dev/null | head -n 1)
      import -window "${id:-root}" "$3"
      return 0
    fi
    sleep 0.2
  done
  return 1
}
(
  shoot_when "$work/results.log" '^ok results 44100' "$shots/results-tab.png"
  shoot_when "$work/results.log" '^ok tab 2' "$shots/standard-tab.png"
) &
shooter=$!
drive results "results 44100" "wait 4" "tab 2" "wait 4" ||
  fail "the Results tab did not compute (above)"
wait "$shooter" || fail "no picture of the running program could be taken"
grep -q '^ok results 44100: .*ERB.*STRONG.*CUSTOM_1' "$work/results.txt" ||
  fail "the Results tab does not offer every filter made above"
echo "program check: the Results tab computed and drew all six filters; pictures in $shots"

# Both speakers through DirectSound into one microphone. Wine's DirectSound
# may lose or make up audio over a 45 s full-duplex run without saying so; the
# recorder finds that and refuses the recording. So the step passes either on
# a clean pair (both files checked as impulses), or when every attempt was
# refused with its cause in plain words on Quillet's status line and the
# earlier pair placed here beforehand came back byte for byte. Anything else
# (a crash, a hang, no status words, an earlier file replaced by a refused
# recording) fails. Each attempt is two 45 s sweeps, so two at most.
start=$SECONDS
sample=$tools/drc-3.2.0/sample
earlier=$work/earlier-48000
mkdir -p "$earlier"
"$synthroom" "$earlier" --rate 48000 >/dev/null || fail "the synthetic room wrote no earlier recordings at 48000"
for side in Left Right; do
  [ -s "$earlier/${side}SpeakerImpulseResponse48000.pcm" ] || fail "the synthetic room wrote no $side recording at 48000"
done
# The status words of the hook's answer: "ok record ...: STATUS | left peak | right peak | arrival".
# The status line's own "Status: " label is dropped.
record_status() {
  sed -n 's/^[a-z]* record [^:]*: \(Status: \)\{0,1\}\(.*\)$/\2/p' "$work/record.txt" | awk -F' [|] ' '{ print $1 }'
}
# 0 when SIDE's file is the earlier one placed before the attempt.
earlier_back() { cmp -s "$earlier/$1SpeakerImpulseResponse48000.pcm" "$sample/$1SpeakerImpulseResponse48000.pcm"; }
# The status line's words on SIDE: the left speaker's come first, the right's after them.
part_of() { # SIDE STATUS
  case $1 in
    Left) sed 's/\. Right speaker .*//' <<<"$2" ;;
    Right) sed -n 's/.*\(Right speaker .*\)/\1/p' <<<"$2" ;;
  esac
}
# A speaker Quillet refused with its cause named, its earlier file back.
# Under wine the host spoils a 45 s run in several ways (audio lost or made
# up, which the recorder finds; a stream that stalls; nothing but silence,
# which Quillet's own check finds): what must hold is that the refusal is said
# in words and the earlier recording stays.
refused_as_slipped() { # SIDE STATUS
  part_of "$1" "$2" | grep -qi "^$1 speaker not kept, [^;]*[a-z].*; the previous recording is back" ||
    return 1
  earlier_back "$1" || fail "the refused $1 recording replaced the earlier file ($2)"
}
recorded_cleanly() { # SIDE STATUS
  local lower
  lower=$(tr '[:upper:]' '[:lower:]' <<<"$1")
  part_of "$1" "$2" | grep -q "^$1 speaker recorded" || return 1
  earlier_back "$1" && fail "the $1 speaker shows as recorded, yet its file is still the earlier one ($2)"
  "$driver" impulse "$sample/$1SpeakerImpulseResponse48000.pcm" 48000 >"$work/$lower-impulse.txt" ||
    fail "the $1 speaker's kept recording is no impulse: $(cat "$work/$lower-impulse.txt")"
}
outcome=
for attempt in 1 2; do
  cp "$earlier"/*SpeakerImpulseResponse48000.pcm "$sample/"
  rm -f "$work"/*-impulse.txt
  drive record "record 48000 Null Output|Microphone" "shot $(winepath -w "$shots/record-tab.png")" ||
    fail "the recording run under wine did not end in its own time or crashed (above; $work/record.out)"
  status=$(record_status)
  [ -n "$status" ] || fail "the Record Sweep tab shows no status words after recording (above)"
  clean=0 refused=0
  for side in Left Right; do
    if recorded_cleanly "$side" "$status"; then
      clean=$((clean + 1))
    elif refused_as_slipped "$side" "$status"; then
      refused=$((refused + 1))
    else
      fail "the $side speaker was neither recorded nor refused for lost audio: $status"
    fi
  done
  if [ "$clean" = 2 ]; then
    outcome=clean
    break
  fi
  outcome=$status
  echo "program check: recording attempt $attempt refused as slipped by wine's DirectSound ($refused of 2 speakers): $status" >&2
  sleep 2
done
if [ "$outcome" = clean ]; then
  echo "program check: recording through wine's DirectSound: clean; both speakers recorded through rec_impDS.exe in the Record Sweep tab ($((SECONDS - start)) s):"
  sed 's/^/    /' "$work/left-impulse.txt" "$work/right-impulse.txt"
else
  echo "program check: refused as slipped by wine's DirectSound: $outcome ($((SECONDS - start)) s; the earlier recordings were kept byte for byte)"
fi
