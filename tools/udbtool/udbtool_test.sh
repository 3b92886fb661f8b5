#!/usr/bin/env bash
# Drives udbtool as a user would. For each container mode (D = page data
# size, N = map entries per page) it puts files of 0, 1, D-1, D, D+1, N*D
# and N*D+1 bytes and a 5 MB file into nested folders, gets each back in a
# new run and compares it, replaces, moves and removes some, and expects
# `check` to print ok; the same with a password file, where a wrong password
# fails. A container whose map page points into another file's pages must
# fail the check naming the cross-link, and one with a flipped data byte must
# fail it naming the file and page. create leaves an existing file alone
# without --force; each open failure has its own message; names are stored
# as given or refused; a full disk says so.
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

# refuses ARGS... -- TEXT: udbtool ARGS exits 1 and says TEXT on standard error.
refuses() {
  local args=() err code
  while [[ $1 != -- ]]; do
    args+=("$1")
    shift
  done
  err=$("${runner[@]}" "$tool" "${args[@]}" 2>&1 >/dev/null)
  code=$?
  [[ $code == 1 ]] || fail "udbtool ${args[*]} exited $code: $err"
  [[ $err == *"$2"* ]] || fail "udbtool ${args[*]} said: $err"
}
runner=()

# create leaves an existing file alone unless --force is given.
printf 'notes\n' >"$work/notes.txt"
refuses create "$work/notes.txt" -- "File \"$work/notes.txt\" exists"
[[ $(cat "$work/notes.txt") == notes ]] || fail "create changed an existing file"
refuses create "$work/normal.udb" --mode compact -- "File \"$work/normal.udb\" exists"
[[ -n $("$tool" ls "$work/normal.udb") ]] || fail "create emptied an existing container"
run create "$work/normal.udb" --force
[[ -z $("$tool" ls "$work/normal.udb") ]] || fail "create --force kept the old content"
"$tool" ls "$work/normal.udb" --force >/dev/null 2>&1
[[ $? == 2 ]] || fail "--force beside ls"

# A flipped bit in a data page: check names the file and the page, exit 1.
run create "$work/flip.udb"
for k in $(seq 1000 1300); do printf 'marker-%04d|' "$k"; done >"$work/flip.src"
run put "$work/flip.udb" "$work/flip.src" a.bin
offset=$(grep -obaF 'marker-1200|' "$work/flip.udb" | head -1 | cut -d: -f1)
[[ -n $offset ]] || fail "no marker in the container"
printf 'n' | dd of="$work/flip.udb" bs=1 seek="$offset" conv=notrunc status=none
out=$("$tool" check "$work/flip.udb")
code=$?
[[ $code == 1 ]] || fail "check of a flipped bit exited $code: $out"
[[ $out =~ ^item\ [0-9]+\ \"a.bin\":\ damaged\ pages\ [0-9]+$ ]] || fail "check of a flipped bit said: $out"

# Each open failure says why, naming the full path; only a damaged header is
# "corrupted". Permissions are tried as an unprivileged user, which root is not.
mkdir "$work/folder.udb"
refuses ls "$work/folder.udb" -- "\"$work/folder.udb\" is not a file"
refuses ls "$work/notes.txt" -- "File notes.txt has corrupted header."
refuses ls "$work/missing.udb" -- "File '$work/missing.udb' not found"
if [[ $(id -u) != 0 ]]; then
  runner=()
elif command -v setpriv >/dev/null; then
  runner=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod 755 "$work"
else
  runner=(skip)
fi
if [[ ${runner[0]-} != skip ]]; then
  cp "$work/normal.udb" "$work/readonly.udb"
  cp "$work/normal.udb" "$work/locked.udb"
  chmod 444 "$work/readonly.udb" "$work/f1"
  chmod 000 "$work/locked.udb"
  refuses put "$work/readonly.udb" "$work/f1" f1 -- "Container \"$work/readonly.udb\" is read-only"
  refuses ls "$work/locked.udb" -- "Can not open \"$work/locked.udb\" (Permission denied)"
  "${runner[@]}" "$tool" ls "$work/readonly.udb" >/dev/null || fail "a read-only container does not open for reading"
else
  echo "skipped: the permission cases (no setpriv to leave root)"
fi
runner=()

# Names are stored as given or refused.
long=$(printf 'n%.0s' $(seq 259))
run put "$work/normal.udb" "$work/f1" "$long"
[[ $("$tool" ls "$work/normal.udb") == *" $long" ]] || fail "a name of 259 characters was not stored as given"
refuses put "$work/normal.udb" "$work/f1" "x$long" -- "a name is longer than 259 characters"
refuses put "$work/normal.udb" "$work/f1" ../escape.txt -- "\"../escape.txt\": a path may not hold \".\" or \"..\""
refuses put "$work/normal.udb" "$work/f1" 'a\.\b' -- "a path may not hold"
refuses mkdir "$work/normal.udb" a/../b -- "a path may not hold"
refuses mv "$work/normal.udb" "$long" "../$long" -- "a path may not hold"
refuses put "$work/normal.udb" "$work/f1" no/such/f1 -- "folder \"no/such\" not found"
run mkdir "$work/normal.udb" docs
refuses put "$work/normal.udb" "$work/f1" docs/ -- "\"docs/\": the destination names no file"
refuses put "$work/normal.udb" "$work/f1" 'docs\' -- "\"docs\\\": the destination names no file"
refuses put "$work/normal.udb" "$work/f1" / -- "\"/\": the destination names no file"
refuses put "$work/normal.udb" "$work/f1" "" -- "\"\": the destination names no file"
refuses put "$work/normal.udb" "$work/f1" docs//f1 -- "\"docs//f1\": a path may not hold an empty name"
[[ -z $("$tool" ls "$work/normal.udb" docs) ]] || fail "a refused destination left a file in the folder"
run rm "$work/normal.udb" docs
[[ $("$tool" ls "$work/normal.udb") == "- 1 "*" $long" ]] || fail "a refused name left a trace"

# A full disk says so (a small file system of its own, where one can be mounted).
if [[ $(id -u) == 0 ]] && unshare -m true 2>/dev/null; then
  err=$(unshare -m bash -c '
    mount -t tmpfs -o size=200k tmpfs "$2" || exit 3
    "$1" create "$2/full.udb" || exit 4
    "$1" put "$2/full.udb" "$3" big.bin 2>&1 >/dev/null' _ "$tool" "$work/folder.udb" "$work/big")
  code=$?
  [[ $code == 1 && $err == *"(No space left on device)" ]] || fail "a full disk exited $code: $err"
else
  echo "skipped: the full disk (no file system of its own can be mounted)"
fi

# Bad usage.
"$tool" >/dev/null 2>&1
[[ $? == 2 ]] || fail "no command"
"$tool" ls >/dev/null 2>&1
[[ $? == 2 ]] || fail "ls without a file"
"$tool" create "$work/y.udb" --mode tiny >/dev/null 2>&1
[[ $? == 2 ]] || fail "unknown mode"
[[ -e $work/y.udb ]] && fail "a bad usage made a file"
echo "udbtool session ok"
