#!/usr/bin/env bash
# Installs what is missing, builds zimvel, lays it out as a program folder (the executable with
# readme.txt beside it) in ~/zimvel, or in $ZIMVEL_DIR, and starts it. The program folder is
# outside the source tree, so a rebuild or a fresh clone never touches the pictures kept there.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dest="${ZIMVEL_DIR:-$HOME/zimvel}"

"$src/scripts/deps.sh" build
cmake -S "$src" -B "$src/build-release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DZIMVEL_BENCHMARKS=OFF >/dev/null
cmake --build "$src/build-release" -j2 --target zimvel
cmake --install "$src/build-release" --prefix "$dest" >/dev/null
echo "zimvel: program folder $dest"

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "zimvel: built, but there is no display to start it on (DISPLAY is not set)." >&2
    echo "zimvel: start $dest/zimvel from a desktop session." >&2
    exit 1
fi
exec "$dest/zimvel"
