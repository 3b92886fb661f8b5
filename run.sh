#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
#
# The program folder is $STATION_HOME, by default runtime/station in this
# repository (git-ignored); the start refuses folders below a "Desktop",
# so a repository there uses ${XDG_DATA_HOME:-~/.local/share}/station.
# station-init prepares the folder (databases, keyboard layouts, the
# simulator's port where no port is set); files of app/install/ the folder
# lacks are copied, none overwritten. While the configured port is the
# simulator's, the device simulator runs beside the station. The exit code
# is the station's.
set -euo pipefail
cd "$(dirname "$0")"
repo=$PWD
# A clone in another folder reuses the objects ccache holds for the same sources.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1

tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "run.sh: no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset); the station needs one." >&2
  exit 1
fi

if [[ -z "${STATION_HOME:-}" ]]; then
  STATION_HOME=$repo/runtime/station
  if [[ "$STATION_HOME" == *Desktop* ]]; then
    STATION_HOME=${XDG_DATA_HOME:-$HOME/.local/share}/station
  fi
fi
mkdir -p "$STATION_HOME"
STATION_HOME=$(cd "$STATION_HOME" && pwd)

simport=$STATION_HOME/devsim.port
init=$(build/bin/station-init "$STATION_HOME" --simulator-port "$simport")
port=$(sed -n 's/^port //p' <<<"$init")
prefix=$(sed -n 's/^prefix //p' <<<"$init")
if [[ -d app/install ]]; then
  cp -Rn app/install/. "$STATION_HOME/"
fi

devsim_pid=
stop_devsim() {
  if [[ -n "$devsim_pid" ]]; then
    kill -TERM "$devsim_pid" 2>/dev/null || true
    wait "$devsim_pid" 2>/dev/null || true
    devsim_pid=
  fi
}
trap stop_devsim EXIT
if [[ "$port" == "$simport" ]]; then
  log=$STATION_HOME/devsim.log
  build/bin/devsim --link "$simport" --prefix "$prefix" >"$log" 2>&1 &
  devsim_pid=$!
  for _ in $(seq 50); do
    grep -q '^READY' "$log" && break
    kill -0 "$devsim_pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q '^READY' "$log" || echo "run.sh: the device simulator did not start (see $log)" >&2
fi

code=0
(cd "$STATION_HOME" && exec "$repo/build/bin/station" "$@") || code=$?
stop_devsim
exit "$code"
