#!/usr/bin/env bash
# Installs, with apt-get, whatever Quillet needs to build, run and test that is
# not on this Debian machine yet. Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation fonts-liberation2
  drc sox libsox-fmt-base
  clang-14 libclang-rt-14-dev
  portaudio19-dev libfftw3-dev
  qt6-charts-dev libqt6opengl6-dev
  xvfb xauth x11-apps imagemagick
  pulseaudio pulseaudio-utils libasound2-plugins alsa-utils
  brutefir pipewire pipewire-bin wireplumber dbus-daemon
  desktop-file-utils appstream dpkg-dev
  universal-ctags
)

# One dpkg-query call for all of them: a fork per package cost a third of a
# second on every start of scripts/run.sh. Packages dpkg has never heard of
# print nothing here and so count as missing.
declare -A installed=()
while read -r name status; do
  [ "$status" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo -n); fi
export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}"
"${SUDO[@]}" apt-get update -q </dev/null
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
