#!/bin/sh
# wine-run.sh [--wine64] PROGRAM [ARGS...]
# Runs a Windows program under Wine in the prefix named by WINEPREFIX (the
# cross tree's own, see tools/wine-prefix.sh), quietly. --wine64 runs it with
# the 64-bit loader of Debian's wine64 package.
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer dialogs.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
loader=wine
if [ "${1:-}" = --wine64 ]; then
  shift
  loader=$(command -v wine64 || echo /usr/lib/wine/wine64)
fi
exec "$loader" "$@"
