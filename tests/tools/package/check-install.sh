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
bundle=usr/local/lib/lv2/qz-deesser-kr4t-3.lv2
expect_files "$dest" <<LIST
usr/local/bin/qz-deess 755
usr/local/lib/vst/QZDeEsserKR4T-3.so 644
$bundle/manifest.ttl 644
$bundle/presets.ttl 644
$bundle/qz-deesser-kr4t-3.so 644
$bundle/qz-deesser-kr4t-3.ttl 644
$bundle/qz-deesser-kr4t-3-ui.so 644
$bundle/ui.ttl 644
usr/local/share/man/man1/qz-deess.1.gz 644
LIST
check_program "$dest/usr/local/bin/qz-deess" "$dest/usr/local/share/man/man1/qz-deess.1.gz" "$version"

# Other plug-ins in the same folders stay, and so do the folders; the
# bundle's own folder goes.
: >"$dest/usr/local/lib/vst/Other.so"
mkdir -p "$dest/usr/local/lib/lv2/other.lv2"
: >"$dest/usr/local/lib/lv2/other.lv2/manifest.ttl"
DESTDIR=$dest "$cmake" -DQZ_PREFIX=/usr/local -P "$build/uninstall.cmake" >/dev/null
expect_files "$dest" <<LIST
usr/local/lib/vst/Other.so 644
usr/local/lib/lv2/other.lv2/manifest.ttl 644
LIST
[ ! -e "$dest/$bundle" ] || fail "uninstall left $bundle behind"

# Alone, the plug-in folders go with the plug-in.
rm -r "$dest/usr/local/lib/vst/Other.so" "$dest/usr/local/lib/lv2/other.lv2"
DESTDIR=$dest "$cmake" --install "$build" --prefix /usr/local >/dev/null
DESTDIR=$dest "$cmake" -DQZ_PREFIX=/usr/local -P "$build/uninstall.cmake" >/dev/null
expect_files "$dest" </dev/null
for folder in usr/local/lib/vst usr/local/lib/lv2; do
  [ ! -e "$dest/$folder" ] || fail "uninstall left $folder behind"
done
echo "install layout and uninstall: ok"
