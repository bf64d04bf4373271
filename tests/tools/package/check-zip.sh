#!/bin/sh
# The Windows zip around two stand-in DLLs: its entries, its text files, and
# what happens when a DLL has not been built.
#   check-zip.sh SOURCE VERSION CMAKE
set -eu
. "$(dirname "$0")/common.sh"
source=$1 version=$2 cmake=$3
scratch zip
name=QZDeEsserKR4T-3-$version-windows
make_zip() {
  "$cmake" -DQZ_DLL32="$1" -DQZ_DLL64="$2" -DQZ_VERSION="$version" -DQZ_SOURCE="$source" \
    -DQZ_OUT="$scratch_dir/out" -DQZ_REQUIRED="$3" -P "$source/tools/package/make-winzip.cmake"
}

printf 'MZ stand-in 32\r\n' >"$scratch_dir/stand-in32.dll"
printf 'MZ stand-in 64\r\n' >"$scratch_dir/stand-in64.dll"
make_zip "$scratch_dir/stand-in32.dll" "$scratch_dir/stand-in64.dll" ON >/dev/null ||
  fail "the zip was not made"
zip=$scratch_dir/out/$name.zip
[ -f "$zip" ] || fail "no $zip"
entries=$("$cmake" -E tar tf "$zip" | LC_ALL=C sort)
expected=$(LC_ALL=C sort <<LIST
$name/
$name/LICENSE.txt
$name/README.txt
$name/win32/
$name/win32/QZDeEsserKR4T-3.dll
$name/win64/
$name/win64/QZDeEsserKR4T-3.dll
LIST
)
[ "$entries" = "$expected" ] || fail "zip entries:
$entries"
mkdir "$scratch_dir/x"
(cd "$scratch_dir/x" && "$cmake" -E tar xf "$zip")
unpacked=$scratch_dir/x/$name
for bits in 32 64; do
  cmp -s "$scratch_dir/stand-in$bits.dll" "$unpacked/win$bits/QZDeEsserKR4T-3.dll" ||
    fail "the $bits-bit DLL changed or is in the wrong folder"
done
grep -q "QZ DeEsser KR4T-3 $version for Windows" "$unpacked/README.txt" || fail "README lacks the version"
grep -q 'Plug-In Settings' "$unpacked/README.txt" || fail "README does not say where presets live"
grep -q 'win64.QZDeEsserKR4T-3.dll *for 64-bit hosts' "$unpacked/README.txt" &&
  grep -q 'win32.QZDeEsserKR4T-3.dll *for 32-bit hosts' "$unpacked/README.txt" ||
  fail "README does not say which DLL is which"
# Windows line ends throughout, and the licence's text unchanged.
for text in README.txt LICENSE.txt; do
  if tr -d '\r' <"$unpacked/$text" | cmp -s - "$unpacked/$text"; then fail "$text has no CRLF"; fi
  [ "$(grep -c "$(printf '\r')\$" "$unpacked/$text")" = "$(wc -l <"$unpacked/$text")" ] ||
    fail "$text mixes line ends"
done
tr -d '\r' <"$unpacked/LICENSE.txt" | cmp -s - "$source/LICENSE" || fail "LICENSE.txt differs"

# A DLL missing: asked for the zip, a failure that names it; as part of a
# whole release, a note.
rm -rf "$scratch_dir/out"
if make_zip "$scratch_dir/stand-in32.dll" "$scratch_dir/none.dll" ON >"$scratch_dir/log" 2>&1; then
  fail "no 64-bit DLL, yet success"
fi
grep -q 'DLL is not built' "$scratch_dir/log" && grep -q "  $scratch_dir/none.dll" "$scratch_dir/log" &&
  ! grep -q "stand-in32" "$scratch_dir/log" || fail "unclear message: $(cat "$scratch_dir/log")"
make_zip "$scratch_dir/none.dll" "$scratch_dir/stand-in64.dll" OFF >"$scratch_dir/log" 2>&1 ||
  fail "the optional zip failed"
grep -q '^note: no Windows zip' "$scratch_dir/log" || fail "no note: $(cat "$scratch_dir/log")"
[ ! -e "$scratch_dir/out/$name.zip" ] || fail "a zip without the DLL"
echo "Windows zip: ok"
