#!/bin/sh
# with-xvfb.sh CMD [ARG...]
# Runs CMD with DISPLAY on an Xvfb server of its own (a free display number,
# chosen by the server), then stops that server by its process id. The
# command's exit status is returned.
set -u
[ $# -gt 0 ] || { echo "usage: $0 CMD [ARG...]" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (apt-get install xvfb)" >&2; exit 1; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/qz-xvfb.XXXXXX") || exit 1
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" \
  </dev/null >"$dir/log" 2>&1 &
xvfb=$!
stop() {
  kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$dir"
}
trap 'stop; exit 130' INT TERM
tries=0
while [ ! -s "$dir/display" ]; do
  if ! kill -0 "$xvfb" 2>/dev/null || [ $tries -ge 100 ]; then
    echo "Xvfb did not start:" >&2
    cat "$dir/log" >&2
    stop
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.1
done
DISPLAY=":$(head -n 1 "$dir/display")"
export DISPLAY
"$@"
status=$?
stop
exit $status
