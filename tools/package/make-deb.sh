#!/bin/sh
# Builds the Debian package from a built tree:
#   make-deb.sh BUILD VERSION SOURCE OUTDIR
# The files are the ones `cmake --install` puts under /usr (stripped); the
# dependencies are what dpkg-shlibdeps finds the binaries linking.
set -eu

if [ $# -ne 4 ]; then
  echo "usage: make-deb.sh BUILD VERSION SOURCE OUTDIR" >&2
  exit 2
fi
build=$1 version=$2 source=$3 outdir=$4
cmake=${CMAKE:-cmake}
name=qz-deesser-kr4t-3
maintainer="Varekworks <support@varekworks.example>"
for tool in dpkg dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "error: $tool is missing (apt-get install dpkg-dev)" >&2; exit 1; }
done
arch=$(dpkg --print-architecture)

umask 022
work=$(mktemp -d "${TMPDIR:-/tmp}/qz-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root

DESTDIR=$root "$cmake" --install "$build" --prefix /usr --strip >/dev/null
# What the compiler notes about itself is no use to anyone who runs these.
find "$root" -type f \( -path '*/bin/*' -o -name '*.so' \) -exec objcopy --remove-section=.comment {} \;

doc=$root/usr/share/doc/$name
mkdir -p "$doc"
{
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: QZ DeEsser KR4T-3"
  echo "Upstream-Contact: $maintainer"
  echo
  echo "Files: *"
  echo "Copyright: $(sed -n 's/^Copyright (c) \([0-9-]*\) .*/\1/p' "$source/LICENSE" | head -n 1) Varekworks"
  echo "License: proprietary"
  sed 's/^/ /; s/^ *$/ ./' "$source/LICENSE"
} >"$doc/copyright"

# A reproducible build sets SOURCE_DATE_EPOCH; otherwise the entry is dated now.
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  when=$(date -u -R -d "@$SOURCE_DATE_EPOCH")
else
  when=$(date -u -R)
fi
printf '%s (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n' \
  "$name" "$version" "$version" "$maintainer" "$when" | gzip -9 -n >"$doc/changelog.gz"

# dpkg-shlibdeps wants to run in a source tree.
mkdir -p "$work/src/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$name" "$name" >"$work/src/debian/control"
binaries=$(find "$root" -type f \( -path '*/bin/*' -o -name '*.so' \) | sort)
set --
for b in $binaries; do set -- "$@" "-e$b"; done
if ! (cd "$work/src" && dpkg-shlibdeps -O "$@") >"$work/shlibdeps" 2>"$work/shlibdeps.err"; then
  cat "$work/shlibdeps.err" >&2
  exit 1
fi
depends=$(sed -n 's/^shlibs:Depends=//p' "$work/shlibdeps")

mkdir -p "$root/DEBIAN"
(cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$root/DEBIAN/md5sums"
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
# Recommends: the editor draws its text in an Arial-metric face when one is
# installed.
cat >"$root/DEBIAN/control" <<CONTROL
Package: $name
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $size
Depends: $depends
Recommends: fonts-liberation
Section: sound
Priority: optional
Homepage: https://www.varekworks.example/
Description: stereo de-esser VST 2.4 and LV2 plug-in and offline renderer
 QZ DeEsser KR4T-3 tames sibilance, the "s", "sh" and "t" sounds in vocals:
 it filters a copy of each channel into a high-pass or band-pass side-chain
 (800 Hz to 16 kHz), measures its level and turns the signal down while that
 level is over the threshold, by an amount set by the range control.
 .
 This package holds the plug-in for Linux VST 2 hosts, in /usr/lib/vst, the
 same plug-in for LV2 hosts, in /usr/lib/lv2, and qz-deess, which de-esses
 WAV, AIFF and FLAC files from the command line through the same plug-in.
CONTROL

mkdir -p "$outdir"
deb=$outdir/${name}_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
