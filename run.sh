#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")"
# A clone in another folder reuses the objects ccache holds for the same sources.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1

tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

if [[ -x build/bin/station ]]; then
  # The program folder is the current folder; its database files are made
  # when missing (existing ones are left alone).
  build/bin/station-init "$PWD" >/dev/null
  exec build/bin/station "$@"
fi
echo "The station program has no main window yet: the libraries are built and tested with ./test.sh."
