# Sourced by the Windows build and check scripts. install_missing installs
# the Debian packages of the commands that are missing, and only those.
#   install_missing COMMAND:PACKAGE[,PACKAGE...]...
install_missing() {
  local need=() pair more
  for pair in "$@"; do
    command -v "${pair%%:*}" >/dev/null && continue
    IFS=, read -ra more <<<"${pair#*:}"
    need+=("${more[@]}")
  done
  [ ${#need[@]} -gt 0 ] || return 0
  echo "Installing: ${need[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo -n)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}" </dev/null
}
