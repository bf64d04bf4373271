#!/bin/sh
# Runs a Windows program under Wine in the prefix named by WINEPREFIX (the
# cross tree's own, see tools/wine-prefix.sh), quietly.
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer dialogs.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$@"
