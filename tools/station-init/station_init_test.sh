#!/usr/bin/env bash
# Drives station-init as run.sh does: a fresh program folder gets both
# database files ("created" twice), a second run leaves them byte for byte
# ("exists" twice), udbtool's check finds no fault in either, --file below
# a regular file fails without leaving a file, and bad usage exits 2.
#   station_init_test.sh STATION_INIT UDBTOOL
set -u
tool=$1
udbtool=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

prog="$work/prog"
out=$("$tool" "$prog") || fail "first run exited $?"
expected="created $prog/Data/KTVDB.UDB
created $prog/Archiv/KTVArchiv.UDB"
[[ "$out" == "$expected" ]] || fail "first run printed: $out"
ls "$prog/Data" "$prog/Archiv" | grep -q tmp- && fail "temporary file left"
cp "$prog/Data/KTVDB.UDB" "$work/working.copy"
cp "$prog/Archiv/KTVArchiv.UDB" "$work/archive.copy"

out=$("$tool" "$prog") || fail "second run exited $?"
[[ "$out" == "exists $prog/Data/KTVDB.UDB
exists $prog/Archiv/KTVArchiv.UDB" ]] || fail "second run printed: $out"
cmp -s "$prog/Data/KTVDB.UDB" "$work/working.copy" || fail "working file changed"
cmp -s "$prog/Archiv/KTVArchiv.UDB" "$work/archive.copy" || fail "archive file changed"

for f in "$prog/Data/KTVDB.UDB" "$prog/Archiv/KTVArchiv.UDB"; do
  "$udbtool" check "$f" >/dev/null || fail "udbtool check $f"
done

touch "$work/plain"
err=$("$tool" --file "$work/plain/sub/x.udb" 2>&1 >/dev/null)
code=$?
[[ $code -eq 1 ]] || fail "--file below a regular file exited $code"
[[ "$err" == "error: $work/plain/sub/x.udb: "* ]] || fail "--file below a regular file said: $err"
[[ -z "$(find "$work" -name '*.udb*')" ]] || fail "a file was left below $work"

err=$("$tool" "$work/plain" 2>&1)
code=$?
[[ $code -eq 1 && "$err" == "error: $work/plain: "* ]] || fail "program folder on a regular file: $code $err"

out=$("$tool" --file "$work/one/Single.UDB") || fail "--file exited $?"
[[ "$out" == "created $work/one/Single.UDB" ]] || fail "--file printed: $out"
"$udbtool" check "$work/one/Single.UDB" >/dev/null || fail "udbtool check of --file"

"$tool" >/dev/null 2>&1
[[ $? -eq 2 ]] || fail "no argument: exit code"
"$tool" a b >/dev/null 2>&1
[[ $? -eq 2 ]] || fail "two arguments: exit code"
echo ok
