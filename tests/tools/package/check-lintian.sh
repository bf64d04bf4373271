#!/bin/sh
# lintian on the package check-deb.sh left in OUTDIR: no error, no warning.
#   check-lintian.sh OUTDIR
set -eu
command -v lintian >/dev/null || { echo "lintian is not installed (apt-get install lintian)"; exit 77; }
deb=$(ls "$1"/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "FAIL: no package in $1" >&2; exit 1; }
status=0
lintian --fail-on error,warning "$deb" >"$1/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$1/lintian.log" || true
[ $status = 0 ] || { echo "FAIL: lintian found errors or warnings in $deb" >&2; exit 1; }
echo "lintian $deb: ok"
