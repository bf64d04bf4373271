#!/bin/sh
# cmake --install (what make install runs) into a scratch DESTDIR, and the
# uninstall script taking it all away again.
#   check-install.sh BUILD VERSION CMAKE
set -eu
. "$(dirname "$0")/common.sh"
build=$1 version=$2 cmake=$3
scratch install
dest=$scratch_dir/root

DESTDIR=$dest "$cmake" --install "$build" --prefix /usr/local --strip >/dev/null
expect_files "$dest" <<LIST
usr/local/bin/qz-deess 755
usr/local/lib/vst/QZDeEsserKR4T-3.so 644
usr/local/share/man/man1/qz-deess.1.gz 644
LIST
check_program "$dest/usr/local/bin/qz-deess" "$dest/usr/local/share/man/man1/qz-deess.1.gz" "$version"

# Another plug-in in the same folder stays, and so does the folder.
: >"$dest/usr/local/lib/vst/Other.so"
DESTDIR=$dest "$cmake" -DQZ_PREFIX=/usr/local -P "$build/uninstall.cmake" >/dev/null
expect_files "$dest" <<LIST
usr/local/lib/vst/Other.so 644
LIST

# Alone, the plug-in folder goes with the plug-in.
rm "$dest/usr/local/lib/vst/Other.so"
DESTDIR=$dest "$cmake" --install "$build" --prefix /usr/local >/dev/null
DESTDIR=$dest "$cmake" -DQZ_PREFIX=/usr/local -P "$build/uninstall.cmake" >/dev/null
expect_files "$dest" </dev/null
[ ! -e "$dest/usr/local/lib/vst" ] || fail "uninstall left usr/local/lib/vst behind"
echo "install layout and uninstall: ok"
