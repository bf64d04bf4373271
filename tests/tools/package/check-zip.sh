#!/bin/sh
# The Windows zip around a stand-in DLL: its entries, its text files, and
# what happens when the DLL has not been built.
#   check-zip.sh SOURCE VERSION CMAKE
set -eu
. "$(dirname "$0")/common.sh"
source=$1 version=$2 cmake=$3
scratch zip
name=QZDeEsserKR4T-3-$version-win32
make_zip() {
  "$cmake" -DQZ_DLL="$1" -DQZ_VERSION="$version" -DQZ_SOURCE="$source" -DQZ_OUT="$scratch_dir/out" \
    -DQZ_REQUIRED="$2" -P "$source/tools/package/make-winzip.cmake"
}

printf 'MZ stand-in\r\n' >"$scratch_dir/stand-in.dll"
make_zip "$scratch_dir/stand-in.dll" ON >/dev/null || fail "the zip was not made"
zip=$scratch_dir/out/$name.zip
[ -f "$zip" ] || fail "no $zip"
entries=$("$cmake" -E tar tf "$zip" | LC_ALL=C sort)
expected=$(LC_ALL=C sort <<LIST
$name/
$name/LICENSE.txt
$name/QZDeEsserKR4T-3.dll
$name/README.txt
LIST
)
[ "$entries" = "$expected" ] || fail "zip entries:
$entries"
mkdir "$scratch_dir/x"
(cd "$scratch_dir/x" && "$cmake" -E tar xf "$zip")
unpacked=$scratch_dir/x/$name
cmp -s "$scratch_dir/stand-in.dll" "$unpacked/QZDeEsserKR4T-3.dll" || fail "the DLL changed"
grep -q "QZ DeEsser KR4T-3 $version for Windows" "$unpacked/README.txt" || fail "README lacks the version"
grep -q 'Plug-In Settings' "$unpacked/README.txt" || fail "README does not say where presets live"
# Windows line ends throughout, and the licence's text unchanged.
for text in README.txt LICENSE.txt; do
  if tr -d '\r' <"$unpacked/$text" | cmp -s - "$unpacked/$text"; then fail "$text has no CRLF"; fi
  [ "$(grep -c "$(printf '\r')\$" "$unpacked/$text")" = "$(wc -l <"$unpacked/$text")" ] ||
    fail "$text mixes line ends"
done
tr -d '\r' <"$unpacked/LICENSE.txt" | cmp -s - "$source/LICENSE" || fail "LICENSE.txt differs"

# No DLL: asked for the zip, a failure; as part of a whole release, a note.
rm -rf "$scratch_dir/out"
if make_zip "$scratch_dir/none.dll" ON >"$scratch_dir/log" 2>&1; then fail "no DLL, yet success"; fi
grep -q 'DLL is not built' "$scratch_dir/log" && grep -q "  $scratch_dir/none.dll" "$scratch_dir/log" ||
  fail "unclear message: $(cat "$scratch_dir/log")"
make_zip "$scratch_dir/none.dll" OFF >"$scratch_dir/log" 2>&1 || fail "the optional zip failed"
grep -q '^note: no Windows zip' "$scratch_dir/log" || fail "no note: $(cat "$scratch_dir/log")"
[ ! -e "$scratch_dir/out/$name.zip" ] || fail "a zip without the DLL"
echo "Windows zip: ok"
