#!/bin/sh
# bench-hosts.sh BUILD BUILD_WIN32 BUILD_WIN64 [ROUNDS]
# Times the Linux .so and each Windows DLL with the same small host
# (qz-hostbench, built in each tree) on the same signal, in one sitting: the
# three run in turn, three times over, and each setting keeps its best pass.
# The DLLs run under Wine (the 64-bit one under wine64) in the 64-bit tree's
# prefix. Prints ns per stereo frame and each DLL's ratio to the .so. A DLL
# that is not built is left out. CORE=N pins every run to that core.
set -eu
build=${1:?Linux build tree}
win32=${2:?32-bit Windows build tree}
win64=${3:?64-bit Windows build tree}
rounds=${4:-5}
here=$(cd "$(dirname "$0")" && pwd)
pin=""
[ -n "${CORE:-}" ] && pin="taskset -c $CORE"
results=$(mktemp -d "${TMPDIR:-/tmp}/qz-bench-hosts.XXXXXX")
prefix=""
cleanup() {
  [ -n "$prefix" ] && "$here/wine-prefix.sh" stop "$prefix" >/dev/null 2>&1
  rm -rf "$results"
}
trap cleanup EXIT INT TERM

abs() { (cd "$(dirname "$1")" && echo "$(pwd)/$(basename "$1")"); }

so="$build/vst/QZDeEsserKR4T-3.so"
[ -x "$build/bin/qz-hostbench" ] && [ -f "$so" ] || {
  echo "bench-hosts: build $build first (make build)" >&2
  exit 1
}
runs="linux"
for bits in 64 32; do
  eval tree=\$win$bits
  if ! command -v wine >/dev/null 2>&1; then
    echo "(Wine is not installed: the $bits-bit DLL is left out)"
  elif [ -f "$tree/bin/qz-hostbench.exe" ] && [ -f "$tree/vst/QZDeEsserKR4T-3.dll" ]; then
    runs="$runs win$bits"
  else
    echo "(no $bits-bit DLL in $tree: left out)"
  fi
done
case "$runs" in
*win*)
  prefix="$(abs "$win64")/wineprefix"
  [ -d "$win64" ] || prefix="$(abs "$win32")/wineprefix"
  "$here/wine-prefix.sh" start "$prefix" >/dev/null
  ;;
esac

run() {
  case "$1" in
  linux) $pin "$build/bin/qz-hostbench" "$(abs "$so")" "$rounds" ;;
  win32) WINEPREFIX="$prefix" $pin "$here/wine-run.sh" "$win32/bin/qz-hostbench.exe" \
           "$(abs "$win32/vst/QZDeEsserKR4T-3.dll")" "$rounds" ;;
  win64) WINEPREFIX="$prefix" $pin "$here/wine-run.sh" --wine64 "$win64/bin/qz-hostbench.exe" \
           "$(abs "$win64/vst/QZDeEsserKR4T-3.dll")" "$rounds" ;;
  esac
}

echo "Speed through main and processReplacing: 60 s of 48 kHz stereo, 512-frame blocks,"
echo "the best of $((rounds * 3)) passes each, ns per stereo frame${CORE:+ (core $CORE)}"
for turn in 1 2 3; do
  for r in $runs; do
    run "$r" >>"$results/$r" || { echo "bench-hosts: the $r run failed" >&2; exit 1; }
  done
done

awk -v runs="$runs" '
  FNR == 1 { file = FILENAME; sub(".*/", "", file) }
  {
    key = file SUBSEP $1
    if (!(key in best) || $2 < best[key]) best[key] = $2
    if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 }
  }
  END {
    split(runs, r, " ")
    printf "%-10s %10s", "setting", "Linux .so"
    for (i = 2; i in r; ++i) printf " %12s %8s", (r[i] == "win32" ? "32-bit DLL" : "64-bit DLL"), "/ .so"
    printf "\n"
    for (k = 1; k <= n; ++k) {
      s = order[k]; base = best["linux" SUBSEP s]
      printf "%-10s %10.2f", s, base
      for (i = 2; i in r; ++i) printf " %12.2f %7.2fx", best[r[i] SUBSEP s], best[r[i] SUBSEP s] / base
      printf "\n"
    }
  }' $(for r in $runs; do echo "$results/$r"; done)
