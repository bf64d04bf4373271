#!/bin/sh
# with-xvfb.sh CMD [ARGS...]: runs CMD with DISPLAY set to an Xvfb server of
# its own, on a display number the server picks free, reachable only with a
# fresh cookie. Stops the server by its process id when CMD ends (also on
# failure or interrupt) and returns CMD's exit code.
set -u

if [ $# -lt 1 ]; then
  echo "usage: $0 CMD [ARGS...]" >&2
  exit 2
fi
for tool in Xvfb xauth; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$0: $tool not found (Debian packages xvfb, xauth)" >&2
    exit 127
  fi
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/with-xvfb.XXXXXX") || exit 1
server=""
child=""
stop() {
  if [ -n "$child" ]; then
    kill "$child" 2>/dev/null
    wait "$child" 2>/dev/null
    child=""
  fi
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    server=""
  fi
  rm -rf "$dir"
}
trap 'stop' EXIT
trap 'stop; exit 130' INT
trap 'stop; exit 143' TERM
trap 'stop; exit 129' HUP

cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
auth="$dir/auth"
# The server reads every cookie in its file; the display number is set later.
: >"$auth"
xauth -q -f "$auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie" || exit 1

# -displayfd: the server picks a free display and writes its number once it
# accepts connections. -noreset: no reset between one test's last client and
# the next one's first.
Xvfb -displayfd 3 -auth "$auth" -nolisten tcp -noreset -screen 0 1280x1024x24 \
  3>"$dir/display" </dev/null >"$dir/log" 2>&1 &
server=$!

number=""
tries=0
while [ -z "$number" ]; do
  if ! kill -0 "$server" 2>/dev/null; then
    echo "$0: Xvfb did not start:" >&2
    cat "$dir/log" >&2
    server=""
    exit 1
  fi
  tries=$((tries + 1))
  if [ "$tries" -gt 300 ]; then
    echo "$0: Xvfb did not accept connections within 30 s" >&2
    exit 1
  fi
  sleep 0.1
  number=$(sed -n '1{/^[0-9][0-9]*$/p}' "$dir/display")
done

xauth -q -f "$auth" add ":$number" MIT-MAGIC-COOKIE-1 "$cookie" || exit 1
export DISPLAY=":$number"
export XAUTHORITY="$auth"

# In the background (keeping our standard input), so that a signal to this
# script stops CMD and the server at once, not after CMD has finished.
exec 4<&0
"$@" <&4 4<&- &
child=$!
wait "$child"
status=$?
child=""
stop
trap - EXIT
exit "$status"
