#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need.
# Asks apt only for packages that are missing, so a second run needs no root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-qpa-plugins qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev qt6-svg-dev
  libqscintilla2-qt6-dev libgl-dev fonts-dejavu-core fonts-liberation2
  zlib1g-dev libssl-dev libicu-dev libexpat1-dev poppler-utils
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
  clang lld libclang-rt-14-dev lua5.4 python3 locales r-base-core
  xvfb xauth qt6-translations-l10n
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]]; then
    missing+=("$p")
  fi
done

if [[ $(id -u) -eq 0 ]]; then
  sudo=()
else
  sudo=(sudo)
fi

if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing missing packages: ${missing[*]}"
  "${sudo[@]}" apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The German locale, for the tests of number and date formats taken from a locale.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "Generating the locale de_DE.UTF-8"
  "${sudo[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
