#!/bin/sh
# Installs the Debian packages named on the command line that are missing.
# As root it runs apt-get; otherwise it says what to install and stops.
missing=""
for p in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = "0" ]; then
  echo "Installing missing packages:$missing"
  export DEBIAN_FRONTEND=noninteractive
  # Packages of another architecture (wine32:i386) need it known to dpkg.
  for p in $missing; do
    case "$p" in
      *:*) arch=${p#*:}
           dpkg --print-foreign-architectures | grep -qx "$arch" || dpkg --add-architecture "$arch" ;;
    esac
  done
  apt-get update -q >/dev/null && apt-get install -y -q --no-install-recommends $missing >/dev/null \
    || { echo "error: could not install:$missing" >&2; exit 1; }
else
  echo "error: missing Debian packages:$missing" >&2
  case "$missing" in *:i386*) echo "  after: sudo dpkg --add-architecture i386" >&2 ;; esac
  echo "  install them with: sudo apt-get install$missing" >&2
  exit 1
fi
