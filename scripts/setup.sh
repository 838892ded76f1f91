#!/usr/bin/env bash
# Installs what Lorvane needs to build and test on Debian 12. Idempotent and
# quiet: packages already present are not touched.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg62-turbo-dev libpng-dev libgif-dev libsqlite3-dev libcli11-dev nlohmann-json3-dev liblnk-dev libbfio-dev zlib1g-dev
  gettext ghostscript libtiff-dev netpbm
  texlive-latex-base texlive-binaries poppler-utils
)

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
