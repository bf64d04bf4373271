# Shared by the release tests (POSIX sh, sourced).
umask 022

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A scratch folder of a short path, gone at exit.
scratch() {
  scratch_dir=$(mktemp -d "${TMPDIR:-/tmp}/qz-$1.XXXXXX")
  trap 'rm -rf "$scratch_dir"' EXIT
}

# The files under $1 with their modes, against the "path mode" lines on stdin.
expect_files() {
  actual=$(cd "$1" && find . -type f -printf '%P %m\n' | LC_ALL=C sort)
  expected=$(LC_ALL=C sort)
  [ "$actual" = "$expected" ] || fail "files under $1:
$actual
expected:
$expected"
}

# The option names a text mentions: -x or --word, not hyphens inside words.
options() {
  grep -oE '(^|[^A-Za-z0-9-])--?[a-z][a-z-]*' | sed 's/^[^-]*//' | LC_ALL=C sort -u
}

# An installed qz-deess and its compressed manual page: the version both
# show, and the same options in --help and in the page.
check_program() {
  program=$1 manpage=$2 version=$3
  shown=$("$program" --version) || fail "$program --version failed"
  [ "$shown" = "qz-deess $version (QZ DeEsser KR4T-3, version 1000)" ] ||
    fail "qz-deess --version says '$shown'"
  page=$(gzip -dc "$manpage" | sed 's/\\-/-/g; s/\\f[BIRP]//g') || fail "cannot read $manpage"
  echo "$page" | grep -q "^\.TH QZ-DEESS 1 \"[^\"]*\" \"qz-deess $version\"" ||
    fail "the manual page does not carry version $version: $(echo "$page" | grep '^\.TH')"
  in_help=$("$program" --help | options)
  in_page=$(echo "$page" | options)
  [ -n "$in_help" ] || fail "no options found in --help"
  [ "$in_help" = "$in_page" ] || fail "options in --help and in the manual page differ:
$(printf '%s\n' "$in_help" >"$scratch_dir/help.opts"; printf '%s\n' "$in_page" >"$scratch_dir/page.opts"
  diff "$scratch_dir/help.opts" "$scratch_dir/page.opts")"
}
