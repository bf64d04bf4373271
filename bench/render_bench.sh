#!/bin/sh
# The renderer's speed against a plain copy: one long 24-bit 48 kHz stereo
# WAV through qz-deess and through `sox` (best of three each, taken in
# turn), then a batch of 32 files against the longest single file's time
# times 32 / N. Usage: render_bench.sh QZ_DEESS
#   BENCH_SECONDS  length of the long file (default 3600)
#   BENCH_BATCH_SECONDS  length of each batch file (default 120)
#   BENCH_JOBS     workers for the batch (default: the number of cores)
set -eu
QZ=$1
SECONDS_LONG=${BENCH_SECONDS:-3600}
SECONDS_BATCH=${BENCH_BATCH_SECONDS:-120}
JOBS=${BENCH_JOBS:-$(nproc)}
DIR=$(mktemp -d "${TMPDIR:-/tmp}/qz-render-bench.XXXXXX")
trap 'rm -rf "$DIR"' EXIT INT TERM

now() { date +%s.%N; }
# Best wall-clock time of three runs of "$@", output removed after each
# (none when it is given as "").
best() {
  out=$1; shift
  b=""
  for _ in 1 2 3; do
    t0=$(now); "$@" >/dev/null; t1=$(now)
    [ -z "$out" ] || rm -rf "$out"
    b=$(echo "$t0 $t1 $b" | awk '{t=$2-$1; if ($3=="" || t<$3) print t; else print $3}')
  done
  echo "$b"
}

echo "Making a ${SECONDS_LONG} s 24-bit 48 kHz stereo WAV..."
sox -n -r 48000 -c 2 -b 24 "$DIR/long.wav" synth "$SECONDS_LONG" pinknoise vol 0.3
copy=$(best "$DIR/copy.wav" sox "$DIR/long.wav" "$DIR/copy.wav")
render=$(best "$DIR/out.wav" "$QZ" -q --threshold -30 "$DIR/long.wav" "$DIR/out.wav")
analyze=$(best "" "$QZ" -q --threshold -30 --analyze "$DIR/long.wav")
echo "$copy $render $analyze" | awk '{printf "one file: sox copy %.2f s, qz-deess %.2f s (%.2fx the copy), processing alone %.2f s\n", $1, $2, $2/$1, $3}'
rm -f "$DIR/long.wav"

echo "Making 32 files of ${SECONDS_BATCH} s..."
mkdir "$DIR/in"
sox -n -r 48000 -c 2 -b 24 "$DIR/in/f00.wav" synth "$SECONDS_BATCH" pinknoise vol 0.3
for i in $(seq 1 31); do cp "$DIR/in/f00.wav" "$DIR/in/f$(printf %02d "$i").wav"; done
# One file alone spreads over several cores (read, process, measure, write
# overlap); on one core it shows the work a worker of the batch has.
core=$(taskset -pc $$ | sed 's/.*: //' | cut -d, -f1 | cut -d- -f1)
single=$(best "$DIR/one.wav" "$QZ" -q --threshold -30 "$DIR/in/f00.wav" "$DIR/one.wav")
single1=$(best "$DIR/one.wav" taskset -c "$core" "$QZ" -q --threshold -30 "$DIR/in/f00.wav" "$DIR/one.wav")
batch=$(best "$DIR/out" "$QZ" -q --threshold -30 --jobs "$JOBS" "$DIR/in" -o "$DIR/out")
echo "$single $single1 $batch $JOBS" | awk '{printf "batch: one file %.3f s alone (%.3f s on one core); 32 files on %d workers %.2f s = %.2fx of alone x 32 / %d, %.2fx of one core x 32 / %d\n", $1, $2, $4, $3, $3/($1*32/$4), $4, $3/($2*32/$4), $4}'
