#!/bin/sh
# Fails when a C++ file of the project differs from the root .clang-format.
cd "$(dirname "$0")/.." || exit 1
files=$(find bench dsp editor platform plugin presets tests tools \
          \( -name '*.cpp' -o -name '*.h' \) | sort)
if ! out=$(clang-format --dry-run --Werror $files 2>&1); then
  echo "$out" | grep -o '^[^:]*:[0-9]*' | sort -u | head -40 >&2
  echo "error: the files above are not formatted; run: clang-format -i FILE" >&2
  exit 1
fi
echo "format: all files follow .clang-format"
