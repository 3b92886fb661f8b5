#!/bin/bash
# Runs one corpus case: udbsql on CASE.sql in a fresh folder under LC_ALL=C,
# with the arguments of CASE.args (one per line) before the script. Standard
# output must equal CASE.out and standard error CASE.err byte for byte (a
# missing file: empty); a case with CASE.err must exit 1, any other 0.
# Files CASE.*.bin (parameter files) are copied into the folder first.
# Usage: corpus_case.sh UDBSQL CASE (CASE: the path without .sql)
set -u
udbsql=$1
case_path=$2
work=$(mktemp -d) || exit 99
trap 'rm -rf "$work"' EXIT
args=()
if [ -f "$case_path.args" ]; then
  while IFS= read -r line || [ -n "$line" ]; do args+=("$line"); done <"$case_path.args"
fi
mkdir "$work/run" || exit 99
for input in "$case_path".*.bin; do
  [ -f "$input" ] && cp "$input" "$work/run/"
done
(cd "$work/run" && LC_ALL=C "$udbsql" "${args[@]}" "$case_path.sql" >"$work/.out" 2>"$work/.err")
code=$?
expected_code=0
[ -f "$case_path.err" ] && expected_code=1
status=0
for stream in out err; do
  expected="$case_path.$stream"
  [ -f "$expected" ] || expected=/dev/null
  if ! cmp -s "$expected" "$work/.$stream"; then
    if [ "$stream" = out ]; then echo "standard output differs (- expected, + got):"; else echo "standard error differs (- expected, + got):"; fi
    diff -u "$expected" "$work/.$stream" | tail -n +3
    status=1
  fi
done
if [ "$code" -ne "$expected_code" ]; then
  echo "exit code $code, expected $expected_code"
  status=1
fi
exit $status
