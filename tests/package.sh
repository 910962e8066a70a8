#!/usr/bin/env bash
# The README's roads to an installed zimvel, taken as a newcomer takes them, in a fresh copy of
# the source tree: first scripts/run.sh (without a display it builds and lays out the program
# folder, then says there is nothing to start it on), then the README's package commands in the
# same tree, exactly as the README writes them. The package they make is checked, installed, and
# the installed program started under a private Xvfb as an ordinary user, who finds the program's
# data in the per-user data directory; the desktop entry is valid. The package is removed again
# on every way out. Needs root and dpkg; skipped (exit 77) otherwise, and when a zimvel package
# is installed already (it is not replaced). Two release builds: it takes a while.
#   package.sh SOURCE_DIR
set -u

if [ $# -ne 1 ]; then
    echo "usage: $0 SOURCE_DIR" >&2
    exit 2
fi
SRC=$(cd "$1" && pwd) || exit 2

skip() {
    echo "SKIP: $*"
    exit 77
}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
step() {
    echo "== $*"
}

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
for tool in dpkg dpkg-deb dpkg-query dpkg-shlibdeps file cmake cpack apt desktop-file-validate \
            Xvfb setpriv timeout tar; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done
[ -f "$SRC/README.md" ] && [ -f "$SRC/scripts/run.sh" ] || fail "$SRC is not zimvel's source tree"
getent passwd nobody >/dev/null || skip "there is no user nobody to run the program as"
if dpkg-query -W -f='${Status}' zimvel 2>/dev/null | grep -q 'ok installed'; then
    skip "a zimvel package is installed already; it is left alone"
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/zimvel-package.XXXXXX") || exit 2
INSTALLED=0
XVFB_PID=
APP_PID=

cleanup() {
    local status=$?
    trap - EXIT INT TERM HUP
    if [ "$status" -ne 0 ] && [ -s "$WORK/app.log" ]; then
        echo "---- program output ----"
        cat "$WORK/app.log"
    fi
    local pid
    for pid in "$APP_PID" "$XVFB_PID"; do
        [ -n "$pid" ] || continue
        kill "$pid" 2>/dev/null
        for _ in $(seq 20); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    if [ "$INSTALLED" -eq 1 ] && dpkg-query -W zimvel >/dev/null 2>&1; then
        dpkg_locked --purge zimvel >"$WORK/remove.log" 2>&1 ||
            { echo "could not remove the zimvel package:" >&2; cat "$WORK/remove.log" >&2; status=1; }
    fi
    rm -rf "$WORK"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# dpkg refuses to run while another package operation holds its lock: wait for it (2 minutes).
dpkg_locked() {
    local deadline=$((SECONDS + 120))
    while :; do
        if dpkg "$@" >"$WORK/dpkg.out" 2>&1; then
            cat "$WORK/dpkg.out"
            return 0
        fi
        if ! grep -qi 'lock' "$WORK/dpkg.out" || [ "$SECONDS" -ge "$deadline" ]; then
            cat "$WORK/dpkg.out"
            return 1
        fi
        sleep 2
    done
}

step "a fresh copy of the source tree"
CLONE=$WORK/zimvel
mkdir -p "$CLONE"
# The files a clone holds: what git tracks (and what is new and not ignored) in a checkout,
# else the tree without its build folders. Run in a subshell of its own: pipefail stays there.
copy_tree() {
    set -o pipefail
    if git -C "$SRC" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        (cd "$SRC" && git ls-files -z --cached --others --exclude-standard |
            tar --null --no-recursion --ignore-failed-read -cf - -T -) | tar -C "$CLONE" -xf -
    else
        (cd "$SRC" && tar --exclude='./build*' -cf - .) | tar -C "$CLONE" -xf -
    fi
}
(copy_tree) || fail "cannot copy the source tree"
[ ! -e "$CLONE/build-run" ] && [ ! -e "$CLONE/build-deb" ] || fail "the copy holds build folders"

step "scripts/run.sh, with no display"
RUNHOME=$WORK/runhome
mkdir -p "$RUNHOME"
(cd "$CLONE" && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME -u ZIMVEL_DIR HOME="$RUNHOME" \
    bash scripts/run.sh) >"$WORK/run.log" 2>&1
status=$?
[ "$status" -eq 1 ] || { cat "$WORK/run.log"; fail "run.sh ended with $status, not 1 (no display)"; }
grep -q "no display" "$WORK/run.log" || { cat "$WORK/run.log"; fail "run.sh did not say why it stopped"; }
for f in zimvel/zimvel zimvel/readme.txt .local/share/applications/zimvel.desktop \
         .local/share/icons/hicolor/scalable/apps/zimvel.svg \
         .local/share/icons/hicolor/16x16/apps/zimvel.svg \
         .local/share/icons/hicolor/24x24/apps/zimvel.svg; do
    [ -f "$RUNHOME/$f" ] || { cat "$WORK/run.log"; fail "run.sh left no ~/$f"; }
done

step "the README's package commands, as written"
# The indented lines of the README's section on the Debian package.
awk '/^#/ { if (seen) exit; inside = ($0 ~ /^### .*Debian package/); next }
     inside && /^    [^ ]/ { seen = 1; print substr($0, 5); next }
     inside && seen && /^[^ ]/ { exit }' "$CLONE/README.md" >"$WORK/commands"
cat "$WORK/commands"
grep -q 'cpack' "$WORK/commands" && grep -q 'apt install' "$WORK/commands" ||
    fail "the README's package section holds no cpack and apt install commands"
# Root needs no sudo; a machine without it gets a stand-in that runs the command. apt answers
# its own question and waits for a package lock held elsewhere.
mkdir -p "$WORK/bin"
if ! command -v sudo >/dev/null 2>&1; then
    printf '#!/bin/sh\nexec "$@"\n' >"$WORK/bin/sudo"
    chmod 755 "$WORK/bin/sudo"
fi
printf 'APT::Get::Assume-Yes "true";\nDPkg::Lock::Timeout "120";\n' >"$WORK/apt.conf"
while IFS= read -r command; do
    echo "\$ $command"
    case "$command" in
        *"apt install"*) INSTALLED=1 ;;
    esac
    (cd "$CLONE" && PATH="$WORK/bin:$PATH" APT_CONFIG="$WORK/apt.conf" bash -c "$command") \
        >"$WORK/command.log" 2>&1 </dev/null ||
        { tail -n 40 "$WORK/command.log"; fail "the README's command failed: $command"; }
done <"$WORK/commands"
DEB=$(ls "$CLONE"/build-deb/zimvel_*.deb 2>/dev/null | head -n 1)
[ -n "$DEB" ] || fail "the README's commands made no build-deb/zimvel_*.deb"

step "contents and dependencies"
dpkg-deb -c "$DEB" | awk '{print $NF}' >"$WORK/contents"
for f in ./usr/bin/zimvel ./usr/share/applications/zimvel.desktop \
         ./usr/share/icons/hicolor/scalable/apps/zimvel.svg \
         ./usr/share/icons/hicolor/16x16/apps/zimvel.svg \
         ./usr/share/icons/hicolor/24x24/apps/zimvel.svg ./usr/share/zimvel/readme.txt; do
    grep -qx "$f" "$WORK/contents" || { cat "$WORK/contents"; fail "the package lacks $f"; }
done
depends=$(dpkg-deb -f "$DEB" Depends)
echo "Depends: $depends"
case "$depends" in
    *libqt6widgets6*) ;;
    *) fail "the dependencies were not worked out from the program's libraries" ;;
esac

step "installed"
[ -x /usr/bin/zimvel ] || fail "no /usr/bin/zimvel after installing"
desktop-file-validate /usr/share/applications/zimvel.desktop || fail "the desktop entry is not valid"

step "starting the installed program as an ordinary user"
display=""
for n in $(seq 91 140); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
        display=":$n"
        break
    fi
done
[ -n "$display" ] || fail "no free X display number"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -ac >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done
[ -e "/tmp/.X11-unix/X${display#:}" ] || fail "Xvfb did not start"

chmod 755 "$WORK"
USERHOME=$WORK/home
mkdir -p "$USERHOME" "$WORK/run"
chown nobody "$USERHOME" "$WORK/run"
chmod 700 "$WORK/run"
(cd / && exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$USERHOME" XDG_RUNTIME_DIR="$WORK/run" DISPLAY="$display" \
    /usr/bin/zimvel) >"$WORK/app.log" 2>&1 &
APP_PID=$!

# The first start sets up the store: the marker "dumb" in the per-user data directory.
marker=""
for _ in $(seq 200); do
    marker=$(find "$USERHOME/.local/share" -name dumb -path '*zimvel*' 2>/dev/null | head -n 1)
    [ -n "$marker" ] && break
    kill -0 "$APP_PID" 2>/dev/null || fail "the program ended at start"
    sleep 0.1
done
[ -n "$marker" ] || fail "no data in the per-user data directory $USERHOME/.local/share"
data=$(dirname "$marker")
echo "data directory: $data"
for d in folder1 folder2 folder3 folder4; do
    [ -d "$data/$d" ] || fail "no $d in $data"
done
[ ! -e /usr/bin/dumb ] || fail "the program wrote into /usr/bin"
kill -0 "$APP_PID" 2>/dev/null || fail "the program did not keep running"

echo "PASS"
