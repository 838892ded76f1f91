#!/usr/bin/env bash
# Pictures of the window for the README: the window under Xvfb in English and
# in German, after a batch over the sample images (status line filled),
# saved as docs/window-en.png and docs/window-de.png; then the folder dialog
# of the EPS folder in both languages, docs/folder-dialog-en.png and -de.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --screenshots

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target gui_screenshot_driver
mkdir -p docs

# A short fixed folder, so the pictures show readable paths.
work=/tmp/lorvane-demo
rm -rf "$work"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Pictures" "$work/EPS"
cp examples/*.* "$work/Pictures/"
rm -f "$work/Pictures/"*.sh

for shot in window folder-dialog; do
  flag=
  [ "$shot" = folder-dialog ] && flag=--folder-dialog
  for lang in en de; do
    ready="$work/ready-$shot-$lang"
    rm -rf "$work/EPS/"*
    # A settings folder of its own, so the pictures show the first start's options.
    XDG_CONFIG_HOME="$work/config-$shot-$lang" LANGUAGE= LC_ALL=C.UTF-8 \
      xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" bash -c '
        build/gui/gui_screenshot_driver --lang "$1" ${7:+"$7"} "$2" "$3" "$4" "$5" &
        driver=$!
        for _ in $(seq 600); do [ -s "$5" ] && break; sleep 0.1; done
        [ -s "$5" ] || { kill "$driver"; echo "the window did not finish its batch" >&2; exit 1; }
        import -window "$(cat "$5")" "$6"
        kill "$driver"
        wait "$driver" 2>/dev/null || true
      ' _ "$lang" "$work/Pictures/" "*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.pcx;*.tga;*.tif;*.tiff" "$work/EPS/" "$ready" \
        "docs/$shot-$lang.png" "$flag"
    echo "docs/$shot-$lang.png"
  done
done
