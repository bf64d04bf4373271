#!/bin/sh
# Builds the Debian package into OUTDIR and checks its control fields, its
# files and what its programs say.
#   check-deb.sh BUILD VERSION SOURCE CMAKE OUTDIR
set -eu
. "$(dirname "$0")/common.sh"
build=$1 version=$2 source=$3 cmake=$4 outdir=$5
scratch deb
name=qz-deesser-kr4t-3
arch=$(dpkg --print-architecture)

rm -rf "$outdir"
deb=$(CMAKE=$cmake sh "$source/tools/package/make-deb.sh" "$build" "$version" "$source" "$outdir")
[ "$deb" = "$outdir/${name}_${version}_$arch.deb" ] || fail "package named '$deb'"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$name" ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
field Maintainer | grep -q '^Varekworks <.*@.*>$' || fail "Maintainer: $(field Maintainer)"
[ "$(field Section)" = sound ] || fail "Section: $(field Section)"

# Files, modes and owners as dpkg will install them.
listing=$(dpkg-deb -c "$deb")
files=$(echo "$listing" | awk '$1 ~ /^-/ { print $6, $1, $2 }' | LC_ALL=C sort)
expected=$(LC_ALL=C sort <<LIST
./usr/bin/qz-deess -rwxr-xr-x root/root
./usr/lib/vst/QZDeEsserKR4T-3.so -rw-r--r-- root/root
./usr/lib/lv2/$name.lv2/manifest.ttl -rw-r--r-- root/root
./usr/lib/lv2/$name.lv2/presets.ttl -rw-r--r-- root/root
./usr/lib/lv2/$name.lv2/$name.so -rw-r--r-- root/root
./usr/lib/lv2/$name.lv2/$name.ttl -rw-r--r-- root/root
./usr/lib/lv2/$name.lv2/$name-ui.so -rw-r--r-- root/root
./usr/lib/lv2/$name.lv2/ui.ttl -rw-r--r-- root/root
./usr/share/doc/$name/changelog.gz -rw-r--r-- root/root
./usr/share/doc/$name/copyright -rw-r--r-- root/root
./usr/share/man/man1/qz-deess.1.gz -rw-r--r-- root/root
LIST
)
[ "$files" = "$expected" ] || fail "package files:
$files
expected:
$expected"
echo "$listing" | awk '$2 != "root/root" { exit 1 }' || fail "files not owned by root"

root=$scratch_dir/root
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$scratch_dir/DEBIAN"
(cd "$root" && md5sum -c --quiet "$scratch_dir/DEBIAN/md5sums") || fail "md5sums do not match"
check_program "$root/usr/bin/qz-deess" "$root/usr/share/man/man1/qz-deess.1.gz" "$version"
grep -q '^Copyright: .*Varekworks' "$root/usr/share/doc/$name/copyright" || fail "copyright file"
gzip -dc "$root/usr/share/doc/$name/changelog.gz" | head -n 1 | grep -q "^$name ($version) " ||
  fail "changelog does not start with $version"

# Every library the binaries link comes from a package the package depends on.
depends=$(field Depends | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//')
sonames=$(objdump -p "$root/usr/bin/qz-deess" "$root/usr/lib/vst/QZDeEsserKR4T-3.so" \
  "$root/usr/lib/lv2/$name.lv2/$name.so" "$root/usr/lib/lv2/$name.lv2/$name-ui.so" |
  awk '$1 == "NEEDED" { print $2 }' | sort -u)
[ -n "$sonames" ] || fail "no linked libraries found"
set --
for soname in $sonames; do set -- "$@" "*/$soname"; done
dpkg -S "$@" >"$scratch_dir/owners" 2>/dev/null || true
for soname in $sonames; do
  owners=$(grep "/$soname\$" "$scratch_dir/owners" | sed 's/: [^:]*$//; s/, /\n/g' | sed 's/:.*//' | sort -u)
  [ -n "$owners" ] || fail "no package holds $soname"
  found=no
  for owner in $owners; do
    echo "$depends" | grep -qx "$owner" && found=yes
  done
  [ $found = yes ] || fail "$soname comes from $owners, but Depends is: $(field Depends)"
done
echo "$deb: ok"
