#!/bin/sh
# wine-prefix.sh start|stop PREFIX
# start: makes the Wine prefix when it is missing and starts its wineserver,
# persistent, with every output in PREFIX.log so that no caller's pipe stays
# open behind it. stop: ends that prefix's wineserver (and only that one).
set -eu
action=${1:?start or stop}
prefix=${2:?prefix folder}
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
log="$prefix.log"
case "$action" in
start)
  command -v wine >/dev/null || { echo "wine is not installed" >&2; exit 1; }
  mkdir -p "$prefix"
  # Fails harmlessly when this prefix's server is already running.
  wineserver -p </dev/null >>"$log" 2>&1 || true
  if [ ! -f "$prefix/system.reg" ]; then
    echo "Making the Wine prefix $prefix"
    wineboot -i </dev/null >>"$log" 2>&1
  fi
  # Starts the prefix's background services here, so that they hold the log
  # and not the pipes of the first test.
  wine cmd.exe /c exit </dev/null >>"$log" 2>&1 || true
  echo "wineserver running for $prefix"
  ;;
stop)
  wineserver -k </dev/null >>"$log" 2>&1 || true
  ;;
*)
  echo "usage: $0 start|stop PREFIX" >&2
  exit 2
  ;;
esac
