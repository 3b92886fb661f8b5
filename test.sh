#!/usr/bin/env bash
# Builds and runs every test.
#   ./test.sh             release build in build/, all tests
#   ./test.sh --sanitize  address + undefined sanitizers in build-asan/
#   ./test.sh --fuzz      clang libFuzzer build in build-fuzz/, every target over its corpus
set -euo pipefail
cd "$(dirname "$0")"
# A clone in another folder reuses the objects ccache holds for the same sources.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1

mode=${1:-}
jobs=$(nproc)
# Line tables only: enough for backtraces and sanitizer reports, far quicker to build.
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
tools/install-deps.sh

case "$mode" in
  "")
    cmake -S . -B build -G Ninja "${flags[@]}"
    cmake --build build -j"$jobs"
    ctest --test-dir build --output-on-failure -j"$jobs"
    ;;
  --sanitize)
    cmake -S . -B build-asan -G Ninja "${flags[@]}" -DSANITIZE=ON \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
    cmake --build build-asan -j"$jobs"
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export LSAN_OPTIONS=suppressions=$PWD/tools/sanitizer/lsan.supp
    ctest --test-dir build-asan --output-on-failure -j"$jobs"
    ;;
  --fuzz)
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja "${flags[@]}" -DFUZZ=ON
    cmake --build build-fuzz -j"$jobs"
    runs=${FUZZ_RUNS:-20000}
    export LSAN_OPTIONS=suppressions=$PWD/tools/sanitizer/lsan.supp
    for source in fuzz/*.cpp; do
      target=$(basename "$source" .cpp)
      work=$(mktemp -d)
      echo "fuzz: $target ($runs runs)"
      # New inputs go to the scratch folder; the seed corpus stays unchanged.
      build-fuzz/bin/"$target" -runs="$runs" -max_total_time=60 -timeout=10 \
        -rss_limit_mb=2048 -artifact_prefix="build-fuzz/$target-" \
        "$work" "fuzz/corpus/$target"
      rm -rf "$work"
    done
    ;;
  *)
    echo "usage: $0 [--sanitize|--fuzz]" >&2
    exit 2
    ;;
esac
