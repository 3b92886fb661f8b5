#!/usr/bin/env bash
# Drives station-init as run.sh does: a fresh program folder gets both
# database files ("created" twice), a second run leaves them byte for byte
# ("exists" twice), udbtool's check finds no fault in either, --file below
# a regular file fails without leaving a file, and bad usage exits 2. The
# options: --simulator-port writes the port once and never over a port set
# by hand, the keyboard layouts land in Resource/ and stay as they are once
# there, --passwords sets both passwords from piped lines.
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

# The simulator's port: written once, printed both times.
sim="$work/sim"
ini="$sim/Config/VELMORAN.INI"
for run in 1 2; do
  out=$("$tool" "$sim" --simulator-port "$sim/devsim.port") || fail "--simulator-port run $run exited $?"
  [[ "$out" == *$'\n'"port $sim/devsim.port"$'\n'"prefix " ]] || fail "--simulator-port run $run printed: $out"
done
[[ $(grep -c '^Port=' "$ini") -eq 1 ]] || fail "Port written more than once"
settings() { tr -d '\r' <"$ini"; }
settings | grep -qx "Port=$sim/devsim.port" || fail "Port not written"
sed -i "s|^Port=.*|Port=/dev/ttyS7|" "$ini"
out=$("$tool" "$sim" --simulator-port "$sim/devsim.port") || fail "--simulator-port over a hand-set port exited $?"
[[ "$out" == *"port /dev/ttyS7"* ]] || fail "hand-set port not reported: $out"
settings | grep -qx "Port=/dev/ttyS7" || fail "hand-set port replaced"

# The keyboard layouts, never overwritten.
for layout in german.kbl numpad.kbl; do
  [[ -s "$sim/Resource/$layout" ]] || fail "layout $layout missing in Resource/"
done
echo changed >"$sim/Resource/german.kbl"
"$tool" "$sim" >/dev/null || fail "run over changed layouts exited $?"
[[ $(cat "$sim/Resource/german.kbl") == changed ]] || fail "a layout was overwritten"

# Both passwords from standard input; an empty one is refused.
printf 'chef\nweg\n' | "$tool" "$sim" --passwords >/dev/null 2>&1 || fail "--passwords exited $?"
grep -q '^AdminPasswortHash=pbkdf2-sha256\$' "$ini" || fail "administration password not set"
grep -q '^LoeschenPasswortHash=pbkdf2-sha256\$' "$ini" || fail "deletion password not set"
err=$(printf '\n' | "$tool" "$work/nopw" --passwords 2>&1 >/dev/null)
[[ $? -eq 1 && "$err" == *"the password is empty"* ]] || fail "an empty password: $err"

"$tool" >/dev/null 2>&1
[[ $? -eq 2 ]] || fail "no argument: exit code"
"$tool" "$sim" --simulator-port >/dev/null 2>&1
[[ $? -eq 2 ]] || fail "--simulator-port without a path: exit code"
"$tool" a b >/dev/null 2>&1
[[ $? -eq 2 ]] || fail "two arguments: exit code"
echo ok
