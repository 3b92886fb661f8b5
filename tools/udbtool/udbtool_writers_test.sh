#!/usr/bin/env bash
# Two udbtool processes writing one container: each `put` either succeeds
# or fails with "is in use by another program" (exit 1) after waiting; the
# container then checks clean and holds every file whose put succeeded. A
# writer held open (its source still streaming) refuses a second writer.
#   udbtool_writers_test.sh UDBTOOL
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

db=$work/w.udb
"$tool" create "$db" --mode compact || fail "create"

# writer W: 15 puts, listing the ones that succeeded in $work/okW.
writer() {
  local w=$1 i err
  : >"$work/ok$w"
  for i in $(seq 1 15); do
    head -c $((1000 + 2311 * i)) /dev/urandom >"$work/src$w-$i"
    if err=$("$tool" put "$db" "$work/src$w-$i" "w$w/f$i" 2>&1); then
      echo "$i" >>"$work/ok$w"
    elif [[ $err != *"is in use by another program"* ]]; then
      echo "put w$w/f$i said: $err" >"$work/bad$w"
    fi
  done
}
"$tool" mkdir "$db" w1 && "$tool" mkdir "$db" w2 || fail "mkdir"
writer 1 &
writer 2 &
wait
for w in 1 2; do
  [[ -e $work/bad$w ]] && fail "$(cat "$work/bad$w")"
  [[ -s $work/ok$w ]] || fail "writer $w never got the container"
  while read -r i; do
    "$tool" get "$db" "w$w/f$i" "$work/back" || fail "get w$w/f$i"
    cmp -s "$work/src$w-$i" "$work/back" || fail "w$w/f$i: content differs"
  done <"$work/ok$w"
done
out=$("$tool" check "$db") || fail "check exited $?: $out"
[[ $out == ok* ]] || fail "check printed $out"

# A put whose source streams slowly holds the container; a second put waits
# a few seconds, then fails without a change.
"$tool" put "$db" <(sleep 6; echo slow) slow.txt &
holder=$!
sleep 1
cp "$db" "$work/before"
echo x >"$work/x"
err=$("$tool" put "$db" "$work/x" x.txt 2>&1)
code=$?
[[ $code == 1 ]] || fail "second writer exited $code"
[[ $err == "Container \"$db\" is in use by another program" ]] || fail "second writer said: $err"
cmp -s "$db" "$work/before" || fail "the refused put changed the container"
wait $holder || fail "the slow put failed"
"$tool" get "$db" slow.txt - | grep -qx slow || fail "slow.txt"
out=$("$tool" check "$db") || fail "check exited $?: $out"
echo "udbtool writers ok"
