#!/usr/bin/env bash
# Installs what is missing, builds zimvel, lays it out as a program folder (the executable with
# readme.txt beside it) in ~/zimvel, or in $ZIMVEL_DIR, puts zimvel in the desktop's application
# menu for this user, and starts it. The program folder is outside the source tree, so a rebuild
# or a fresh clone never touches the pictures kept there.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dest="$(realpath -m "${ZIMVEL_DIR:-$HOME/zimvel}")"

# The program folder's executable as one argument of a desktop entry's Exec key: quoted, with
# the characters special inside quotes escaped, then backslashes escaped once more for the
# entry's string value.
exec_argument() {
    local p=$1
    p=${p//\\/\\\\}
    p=${p//\"/\\\"}
    p=${p//\`/\\\`}
    p=${p//\$/\\\$}
    p=${p//\\/\\\\}
    p=${p//%/%%}
    printf '"%s"' "$p"
}

# The application menu entry and icon for this user, pointing at the program folder.
install_menu_entry() {
    local data="${XDG_DATA_HOME:-$HOME/.local/share}"
    local apps="$data/applications"
    local icons="$data/icons/hicolor"
    mkdir -p "$apps"
    # The icon, and its variants drawn for 16 and 24 pixels.
    local size from
    for size in scalable 16x16 24x24; do
        from="$src/data/zimvel.svg"
        [ "$size" = scalable ] || from="$src/data/zimvel-${size%x*}.svg"
        mkdir -p "$icons/$size/apps"
        cp "$from" "$icons/$size/apps/zimvel.svg.part"
        mv -f "$icons/$size/apps/zimvel.svg.part" "$icons/$size/apps/zimvel.svg"
    done
    EXEC="$(exec_argument "$dest/zimvel")" \
        awk '/^Exec=/ { print "Exec=" ENVIRON["EXEC"]; next } { print }' \
        "$src/data/zimvel.desktop" >"$apps/zimvel.desktop.part"
    mv -f "$apps/zimvel.desktop.part" "$apps/zimvel.desktop"
    if command -v update-desktop-database >/dev/null; then
        update-desktop-database -q "$apps" || true
    fi
    echo "zimvel: application menu entry $apps/zimvel.desktop"
}

"$src/scripts/deps.sh" build
# A build folder of its own: the README's package commands use another, with the system layout.
cmake -S "$src" -B "$src/build-run" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DZIMVEL_BENCHMARKS=OFF -DZIMVEL_INSTALL_LAYOUT=portable >/dev/null
cmake --build "$src/build-run" -j2 --target zimvel
cmake --install "$src/build-run" --prefix "$dest" >/dev/null
echo "zimvel: program folder $dest"
install_menu_entry

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "zimvel: built, but there is no display to start it on (DISPLAY is not set)." >&2
    echo "zimvel: start $dest/zimvel from a desktop session." >&2
    exit 1
fi
exec "$dest/zimvel"
