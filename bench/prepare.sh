# Sourced by the bench scripts: installs the packages a bench needs (its
# arguments), sets up the build and builds lorvane-cli in Release into
# $build. Leaves cli (the program) and IM (ImageMagick's convert) set.
need=()
for p in "$@"; do dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || need+=("$p"); done
if ((${#need[@]})); then apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null; fi
bash scripts/setup.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLORVANE_BUILD_TESTS=OFF -DLORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target lorvane-cli >/dev/null
cli=$build/cli/lorvane-cli
IM=/usr/bin/convert
