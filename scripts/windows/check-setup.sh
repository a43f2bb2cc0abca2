#!/usr/bin/env bash
# Proves a setup program of scripts/windows/make-setup.sh under wine, as a
# user would meet it, in a fresh prefix:
#   1. "setup.exe /S" installs the program per user, the licence texts, the
#      tool folder in Documents\Quillet (every file as built), and a
#      Start-menu entry whose target is the installed quillet.exe and whose
#      working directory is the tool folder;
#   2. the user then records, makes a filter, saves settings, edits a base
#      file and removes another; one more base file stands as an older release
#      left it. A second "setup.exe /S" keeps the user's files, edit included,
#      puts back the removed file and renews the untouched older one;
#   3. the uninstaller removes the program, its entry and its registry keys,
#      and leaves the whole tool folder.
#   scripts/windows/check-setup.sh SETUP.exe TOOL_FOLDER [WORK]
# TOOL_FOLDER is the one the setup was made from (make-setup.sh keeps it in
# OUT/stage/tools). WORK (default build-wine/setup-check) holds the prefix and
# a home folder of its own, since wine links Documents to the home folder.
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$self")/../.."
[ $# -ge 2 ] && [ $# -le 3 ] || { echo "usage: $0 SETUP.exe TOOL_FOLDER [WORK]" >&2; exit 2; }
setup=$(realpath "$1")
tools=$(realpath "$2")
work=$(realpath -m "${3:-build-wine/setup-check}")
. scripts/windows/packages.sh
install_missing wine:wine,wine64 g++:g++

rm -rf "$work"
mkdir -p "$work/home"
g++ -O2 -std=c++20 -o "$work/read-shortcut" scripts/windows/read-shortcut.cpp
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" HOME=$work/home
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot -i >/dev/null 2>&1
wineserver -w
user=$WINEPREFIX/drive_c/users/${USER:-$(id -un)}
program=$user/AppData/Local/Programs/Quillet
folder=$user/Documents/Quillet
sample=$folder/drc-3.2.0/sample
entry="$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quillet.lnk"
windows_user="C:\\users\\${USER:-$(id -un)}"

status=0
check() { # TEXT COMMAND...
  local text=$1
  shift
  if "$@"; then echo "ok     $text"; else echo "FAILED $text"; status=1; fi
}
same_tree() { # FOLDER: every file of the built tool folder is there, byte for byte
  local file
  while read -r file; do cmp -s "$tools/$file" "$1/$file" || return 1; done < <(cd "$tools" && find . -type f)
}
registry_has() { # KEY
  wine reg query "$1" >/dev/null 2>&1
}
shortcut_is() { # TARGET WORKING_DIRECTORY
  [ "$("$work/read-shortcut" "$entry" | tr -d '\r')" = "$(printf 'target: %s\nworking directory: %s' "$1" "$2")" ]
}
install() {
  local started=$SECONDS
  wine "$setup" /S
  wineserver -w
  echo "       setup /S took $((SECONDS - started)) s"
}

install
check "the program is installed per user" test -f "$program/quillet.exe"
for text in Quillet Qt "Qt Charts" DRC SoX PortAudio FFTW; do
  check "the licence text of $text is installed" test -s "$program/licenses/$text.txt"
done
check "the tool folder in Documents holds every file as built" same_tree "$folder"
check "the tool folder has its filter folder" test -d "$folder/ConvolverFilters"
check "the Start-menu entry starts quillet.exe in the tool folder" \
  shortcut_is "$windows_user\\AppData\\Local\\Programs\\Quillet\\quillet.exe" "$windows_user\\Documents\\Quillet"
check "the uninstaller is registered" registry_has 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillet'

# What a user does with the tool folder between two setups.
printf 'recorded' >"$sample/LeftSpeakerImpulseResponse44100.pcm"
printf 'filter' >"$folder/ConvolverFilters/Stereo44100SOFT.wav"
printf 'settings' >"$folder/QuilletOptions.data"
printf 'my own strong\n' >"$sample/strong44100.drc"
touch -d '2020-01-01' "$sample/strong44100.drc" # an edit that kept an old time still differs in size
rm "$sample/soft96000.drc"
# As an older release would have left it: the same old bytes in the tool
# folder and beside the program, with the same time.
original=$program/tool-folder-originals/drc-3.2.0/sample/erb44100.drc
printf '# an older erb44100\n' | tee "$sample/erb44100.drc" >"$original"
touch -d '2024-06-01 12:00' "$sample/erb44100.drc" "$original"

install
check "a recording stays" test "$(cat "$sample/LeftSpeakerImpulseResponse44100.pcm")" = recorded
check "a filter stays" test "$(cat "$folder/ConvolverFilters/Stereo44100SOFT.wav")" = filter
check "the settings stay" test "$(cat "$folder/QuilletOptions.data")" = settings
check "an edited base file stays" test "$(cat "$sample/strong44100.drc")" = "my own strong"
check "a removed base file comes back" cmp -s "$tools/drc-3.2.0/sample/soft96000.drc" "$sample/soft96000.drc"
check "a base file the user never touched is renewed" cmp -s "$tools/drc-3.2.0/sample/erb44100.drc" "$sample/erb44100.drc"
check "the program is still installed" test -f "$program/quillet.exe"
check "the Start-menu entry is still right" \
  shortcut_is "$windows_user\\AppData\\Local\\Programs\\Quillet\\quillet.exe" "$windows_user\\Documents\\Quillet"

# The uninstaller copies itself elsewhere and returns at once; wineserver -w
# waits for that copy.
wine "$program/Uninstall Quillet.exe" /S
wineserver -w
check "the uninstaller removes the program folder" test ! -e "$program"
check "the uninstaller removes the Start-menu entry" test ! -e "$entry"
check "the uninstaller removes its registry keys" \
  bash -c '! wine reg query "HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillet" >/dev/null 2>&1 &&
    ! wine reg query "HKCU\Software\Quillet" >/dev/null 2>&1'
check "the uninstaller leaves the recordings, filters and settings" \
  test "$(cat "$sample/LeftSpeakerImpulseResponse44100.pcm" "$folder/ConvolverFilters/Stereo44100SOFT.wav" \
    "$folder/QuilletOptions.data")" = recordedfiltersettings
check "the uninstaller leaves the edited base file" test "$(cat "$sample/strong44100.drc")" = "my own strong"
check "the uninstaller leaves the tool folder's programs" test -s "$sample/drc.exe" -a -s "$folder/sox-14.3.2/sox.exe"
exit "$status"
