#!/usr/bin/env bash
# Installs what Lorvane needs to build and test on Debian 12. Idempotent and
# quiet: packages already present are not touched. With --screenshots also
# what scripts/screenshot.sh needs (an X server without a screen, ImageMagick).
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg62-turbo-dev libpng-dev libgif-dev libsqlite3-dev libcli11-dev nlohmann-json3-dev liblnk-dev libbfio-dev zlib1g-dev
  gettext ghostscript libtiff-dev netpbm
  texlive-latex-base texlive-binaries poppler-utils
  # the window: Qt 6 Widgets and QtTest, Qt's own German texts, a font for
  # the offscreen tests, the desktop entry's checker
  qt6-base-dev qt6-translations-l10n fonts-dejavu-core desktop-file-utils
)
if [ "${1:-}" = "--screenshots" ]; then
  packages+=(xvfb xauth imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
