#!/usr/bin/env bash
# Drives udbtool as a user would. For each container mode (D = page data
# size, N = map entries per page) it puts files of 0, 1, D-1, D, D+1, N*D
# and N*D+1 bytes and a 5 MB file into nested folders, gets each back in a
# new run and compares it, replaces, moves and removes some, and expects
# `check` to print ok; the same with a password file, where a wrong password
# fails. A container whose map page points into another file's pages must
# fail the check naming the cross-link.
#   udbtool_test.sh UDBTOOL FIXTURE_DIR
set -u
tool=$1
fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
run() {
  "$tool" "$@" || fail "udbtool $* exited $?"
}
same() {
  cmp -s "$1" "$2" || fail "$3: content differs"
}

# session MODE D [--password-file PW]
session() {
  local mode=$1 d=$2
  shift 2
  local n=$((d / 4)) db=$work/$mode${1:+-pw}.udb s
  local sizes="0 1 $((d - 1)) $d $((d + 1)) $((n * d)) $((n * d + 1))"
  run create "$db" --mode "$mode" "$@"
  run mkdir "$db" 'a\b\c' "$@"
  run mkdir "$db" a/d "$@"
  for s in $sizes; do
    head -c "$s" /dev/urandom >"$work/f$s"
    run put "$db" "$work/f$s" "a\\b\\c\\f$s" "$@"
  done
  head -c 5242880 /dev/urandom >"$work/big"
  run put "$db" "$work/big" a/d/Big.bin "$@"

  for s in $sizes; do
    run get "$db" "A\\B\\C\\F$s" "$work/back" "$@"
    same "$work/f$s" "$work/back" "$mode f$s"
  done
  "$tool" get "$db" a/d/big.bin - "$@" >"$work/back" || fail "get to standard output"
  same "$work/big" "$work/back" "$mode big"

  # Replacing keeps no trace of the old content; moved and removed files.
  run put "$db" "$work/f1" a/d/Big.bin "$@"
  run get "$db" a/d/Big.bin "$work/back" "$@"
  same "$work/f1" "$work/back" "$mode replaced big"
  run mv "$db" "a\\b\\c\\f$d" a/d/moved "$@"
  run rm "$db" "a\\b\\c\\f0" "$@"
  run get "$db" a/d/moved "$work/back" "$@"
  same "$work/f$d" "$work/back" "$mode moved"
  "$tool" get "$db" "a\\b\\c\\f0" "$work/back" "$@" 2>/dev/null && fail "$mode: removed file still there"
  local listing
  listing=$("$tool" ls "$db" a/d "$@") || fail "$mode: ls"
  [[ $(grep -c . <<<"$listing") == 2 ]] || fail "$mode: ls shows: $listing"
  grep -Eq "^- $d [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} moved$" <<<"$listing" ||
    fail "$mode: ls line of moved: $listing"
  grep -q "^d 0 .* a$" <<<"$("$tool" ls "$db" "$@")" || fail "$mode: ls of the root"

  local out
  out=$("$tool" check "$db" "$@") || fail "$mode: check exited $?: $out"
  [[ $out == ok ]] || fail "$mode: check printed $out"
}

session compact 512
session normal 4064
session large 8160

# With a password (UTF-8 in the file, held as Windows-1252 inside).
printf 'Gehe\xc3\xafm\n' >"$work/pw"
printf 'geheim\n' >"$work/wrong"
session compact 512 --password-file "$work/pw"
err=$("$tool" ls "$work/compact-pw.udb" --password-file "$work/wrong" 2>&1 >/dev/null)
code=$?
[[ $code == 1 ]] || fail "wrong password exited $code"
[[ $err == *"invalid password specified, file name = \"$work/compact-pw.udb\""* ]] || fail "wrong password said: $err"
"$tool" check "$work/compact-pw.udb" --password-file "$work/wrong" >/dev/null 2>&1 && fail "check with a wrong password"
"$tool" ls "$work/compact-pw.udb" >/dev/null 2>&1 && fail "ls without the password"

# A map page of one file pointing into the pages of another.
cp "$fixtures/cross_linked.udb" "$work/x.udb"
out=$("$tool" check "$work/x.udb")
code=$?
[[ $code == 1 ]] || fail "cross-linked check exited $code"
[[ $out == *"cross-linked"* && $out == *'"one.dat"'* && $out == *'"two.dat"'* ]] || fail "cross-linked check said: $out"

# Bad usage.
"$tool" >/dev/null 2>&1
[[ $? == 2 ]] || fail "no command"
"$tool" ls >/dev/null 2>&1
[[ $? == 2 ]] || fail "ls without a file"
"$tool" create "$work/y.udb" --mode tiny >/dev/null 2>&1
[[ $? == 2 ]] || fail "unknown mode"
[[ -e $work/y.udb ]] && fail "a bad usage made a file"
echo "udbtool session ok"
