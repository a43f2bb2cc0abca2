# Sourced by the Windows build scripts. fetch_debian_source fetches Debian
# source packages of the same archive and suites as the machine's own packages,
# through private lists that leave the system's apt configuration alone.
#   fetch_debian_source WORK_DIR DEST_DIR LOG [--download-only] PACKAGE[=VERSION]...
# WORK_DIR keeps the private lists; the sources land in DEST_DIR; what apt-get
# says goes to LOG. Returns apt-get's status.
fetch_debian_source() {
  local work=$1 dest=$2 log=$3
  shift 3
  mkdir -p "$work/sources.list.d" "$work/lists/partial" "$dest"
  local sources
  for sources in /etc/apt/sources.list.d/*.sources; do
    [ -f "$sources" ] && sed -n 's/^Types: deb$/Types: deb-src/p; /^Types:/!p' "$sources"
  done >"$work/sources.list.d/debian-src.sources"
  # One-line style lists, as older installs have them.
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | sed -n 's/^deb /deb-src /p' \
    >"$work/sources.list.d/debian-src.list"
  local apt_opts=(-o "Dir::Etc::SourceParts=$work/sources.list.d" -o Dir::Etc::SourceList=/dev/null
    -o "Dir::State::Lists=$work/lists")
  apt-get "${apt_opts[@]}" update -q >>"$log" 2>&1 || return
  (cd "$dest" && apt-get "${apt_opts[@]}" source -q "$@") >>"$log" 2>&1
}
