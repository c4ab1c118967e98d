#!/usr/bin/env bash
# CI's check of the Debian package and of an install of one's own; needs root. Builds the package
# (scripts/package.sh) and checks what it holds, with lintian, appstreamcli and
# desktop-file-validate. Installs it with apt-get on a fresh Debian 12 system (made with
# debootstrap in the temporary folder), starts it there from its menu entry, checks that the
# desktop offers it for .odt files and opens a document with it, removes it and looks for what is
# left. Then installs the same build into a prefix of its own, as a user would, checks the same
# with that prefix off PATH, uninstalls it and looks for what is left.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

if [ "$(id -u)" -ne 0 ]; then
    echo "Run this check as root: it makes a Debian system with debootstrap." >&2
    exit 1
fi
install_missing lintian appstream desktop-file-utils debootstrap xvfb xdotool libgtk-3-bin \
    libglib2.0-bin

package_build="${FOLIVANT_PACKAGE_BUILD_DIR:-$FOLIVANT_ROOT/build-package}"
odt_type=application/vnd.oasis.opendocument.text
work="$(mktemp -d)"
fresh="$work/fresh-system"
display_pid=""

fail() {
    echo "Package check failed: $*" >&2
    exit 1
}

# Ends what this check started: the virtual display, and whatever still runs inside the fresh
# system. The fresh system's folders are mounted only inside the namespaces of its commands, so
# deleting it cannot reach into the real /proc or /dev.
clean_up() {
    local pid
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
        if [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$fresh" ]; then
            kill -KILL "$pid" 2>/dev/null || true
        fi
    done
    [ -z "$display_pid" ] || kill "$display_pid" 2>/dev/null || true
    if findmnt -rn -o TARGET | grep -qF "$work"; then
        echo "Not deleting $work: something is still mounted there." >&2
    else
        rm -rf "$work"
    fi
}
trap clean_up EXIT

# Runs a command as root of the fresh system, with its own /proc, shared memory and the
# virtual display's socket.
in_fresh_system() {
    unshare --mount --propagation private bash -c '
        mount -t proc proc "$1/proc" && mount -t tmpfs tmpfs "$1/dev/shm" &&
        mkdir -p "$1/tmp/.X11-unix" && mount --bind /tmp/.X11-unix "$1/tmp/.X11-unix" &&
        shift && exec chroot "$@"' in_fresh_system "$fresh" "$fresh" "$@"
}

# Runs a command with its output in $work/<name>.log, shown only when the command fails.
logged() {
    local log="$work/$1.log"
    shift
    "$@" >"$log" 2>&1 || fail "$* ended with status $?; its last lines:
$(tail -n 20 "$log")"
}

start_display() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    display_pid=$!
    local waited=0
    while [ ! -s "$work/display" ]; do
        [ "$waited" -lt 30 ] || fail "the virtual display did not start: $(cat "$work/xvfb.log")"
        sleep 1
        waited=$((waited + 1))
    done
    export DISPLAY=":$(cat "$work/display")"
}

# `text` as a regular expression that matches it alone.
regex_quoted() {
    printf '%s' "$1" | sed 's/[][\\.*^$+?(){}|]/\\&/g'
}

# The process id of the program's window once it is shown, within `seconds`; the window's
# caption matches `caption` (a regular expression), the bare title when none is given.
wait_for_window() {
    local seconds="$1" caption="${2:-^Folivant$}" waited=0 window=""
    until window="$(xdotool search --onlyvisible --name "$caption" 2>/dev/null | head -n 1)" &&
        [ -n "$window" ]; do
        [ "$waited" -lt "$seconds" ] || return 1
        sleep 1
        waited=$((waited + 1))
    done
    xdotool getwindowpid "$window"
}

# Ends the program as logging out would, and waits for it.
end_program() {
    local pid="$1" waited=0
    kill -TERM "$pid"
    while kill -0 "$pid" 2>/dev/null; do
        [ "$waited" -lt 60 ] || fail "the program did not end on SIGTERM"
        sleep 1
        waited=$((waited + 1))
    done
}

# Checks that `what`, started with its output going to `log`, shows its window within `seconds`,
# with the caption `caption` when one is given, and that the window is `program`'s, then ends it.
expect_window_of() {
    local what="$1" program="$2" seconds="$3" log="$4" caption="${5:-}" pid
    pid="$(wait_for_window "$seconds" ${caption:+"^$(regex_quoted "$caption")$"})" ||
        fail "$what showed no window${caption:+ named $caption}; its output: $(cat "$log")"
    [ "$(readlink "/proc/$pid/exe")" = "$program" ] || fail "the window is not that of $what"
    end_program "$pid"
}

check_contents() {
    local unpacked="$work/unpacked"
    dpkg-deb -x "$deb" "$unpacked"
    for path in usr/bin/folivant usr/lib/folivant/folivant usr/lib/folivant/7z \
        usr/lib/folivant/7z.so usr/share/applications/folivant.desktop \
        usr/share/metainfo/org.example.folivant.metainfo.xml usr/share/man/man1/folivant.1.gz \
        usr/share/doc/folivant/copyright usr/share/doc/folivant/changelog.gz \
        usr/share/icons/hicolor/scalable/apps/folivant.svg \
        usr/share/icons/hicolor/48x48/apps/folivant.png; do
        [ -e "$unpacked/$path" ] || fail "the package has no /$path"
    done
    [ "$(readlink "$unpacked/usr/bin/folivant")" = ../lib/folivant/folivant ] ||
        fail "/usr/bin/folivant does not link to ../lib/folivant/folivant"
    # The program checks its archiver copy against the bytes of the build's copy.
    for part in 7z 7z.so; do
        cmp "$package_build/bin/$part" "$unpacked/usr/lib/folivant/$part" ||
            fail "the package's $part differs from the build's"
    done
    local entry="$unpacked/usr/share/applications/folivant.desktop"
    grep -qx 'Exec=/usr/bin/folivant %f' "$entry" ||
        fail "the menu entry does not start /usr/bin/folivant with the file: $(grep Exec "$entry")"
    grep -qx "MimeType=$odt_type;" "$entry" || fail "the menu entry does not declare $odt_type"
    # The registration is the desktop's, made by dpkg's trigger of desktop-file-utils.
    [ ! -e "$unpacked/usr/share/applications/mimeinfo.cache" ] ||
        fail "the package carries a mimeinfo.cache"
    for license in GPL-3+ LGPL-2.1+; do
        grep -qxF "License: $license" "$unpacked/usr/share/doc/folivant/copyright" ||
            fail "the copyright file does not name $license"
    done
    dpkg-deb -f "$deb" Depends | grep -q 'libqt6webenginewidgets6 (>=' ||
        fail "the dependencies were not read from the binaries"
    desktop-file-validate "$entry"
    appstreamcli validate --no-net "$unpacked/usr/share/metainfo/org.example.folivant.metainfo.xml"
    lintian --fail-on error --display-info "$deb"
}

# A document for the desktop to hand over, at `path`: a package with only its content.
make_document() {
    local parts="$work/document-parts"
    mkdir -p "$parts"
    cat >"$parts/content.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">
<office:body><office:text><text:p>Opened by the desktop</text:p></office:text></office:body>
</office:document-content>
XML
    (cd "$parts" && "$package_build/bin/7z" a -tzip -bd "$1" content.xml >/dev/null) ||
        fail "could not make the document $1"
}

# Checks that `gio`, run with `environment` (a command), names folivant.desktop among the
# programs for .odt files.
expect_offered() {
    local where="$1"
    shift
    "$@" gio mime "$odt_type" >"$work/gio-mime.log" 2>&1 || true
    grep -qx $'\tfolivant.desktop' "$work/gio-mime.log" ||
        fail "the desktop does not offer Folivant for .odt files $where: $(cat "$work/gio-mime.log")"
}

# On a Debian 12 system with nothing but its minimal base: apt-get brings what the package needs,
# the menu entry starts it, the desktop offers it for .odt files and opens a document with it,
# and apt-get remove leaves no file of it and no registration.
check_fresh_system() {
    echo "Making a fresh Debian 12 system in $fresh"
    logged debootstrap debootstrap --variant=minbase bookworm "$fresh"
    local apt=(env DEBIAN_FRONTEND=noninteractive apt-get -q -y -o Dpkg::Use-Pty=0)
    # The archive, updates included, that the package was built against.
    rm -f "$fresh/etc/apt/sources.list"
    for sources in /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
        /etc/apt/sources.list.d/*.sources; do
        [ ! -f "$sources" ] || cp "$sources" "$fresh$sources"
    done
    cp "$deb" "$fresh/tmp/"
    logged apt-update in_fresh_system "${apt[@]}" update
    # Without recommended packages: what it needs must be in its dependencies.
    logged apt-install in_fresh_system "${apt[@]}" install --no-install-recommends \
        "/tmp/$(basename "$deb")"
    echo "apt-get installed the package and $(grep -c '^Setting up ' "$work/apt-install.log") packages with it."
    # gio, to launch the entry and ask for the programs of a type; the desktop's registry of
    # those programs, whose dpkg trigger registers the package's entry; the type of a file by its
    # name; xdg-mime.
    logged apt-install-desktop in_fresh_system "${apt[@]}" install --no-install-recommends \
        libglib2.0-bin desktop-file-utils shared-mime-info xdg-utils

    # The fresh system is a chroot, where the view's sandbox cannot start.
    in_fresh_system env DISPLAY="$DISPLAY" QTWEBENGINE_DISABLE_SANDBOX=1 \
        QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
        gio launch /usr/share/applications/folivant.desktop >"$work/fresh-run.log" 2>&1
    # The first start in a new system builds its font caches.
    expect_window_of "the installed program" "$fresh/usr/lib/folivant/folivant" 180 \
        "$work/fresh-run.log"
    echo "The installed package started from its menu entry."

    expect_offered "after the package's install" in_fresh_system env
    local default
    default="$(in_fresh_system xdg-mime query default "$odt_type")"
    [ "$default" = folivant.desktop ] ||
        fail "xdg-mime names \"$default\" as the program for .odt files, not folivant.desktop"
    local document="/tmp/Jo's letter.odt"
    make_document "$fresh$document"
    in_fresh_system env DISPLAY="$DISPLAY" QTWEBENGINE_DISABLE_SANDBOX=1 \
        QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
        gio open "$document" >"$work/fresh-open.log" 2>&1
    expect_window_of "the document opened by the desktop" "$fresh/usr/lib/folivant/folivant" 60 \
        "$work/fresh-open.log" "Folivant - $document"
    echo "The desktop offers the package's program for .odt files, and opened a document with it."

    in_fresh_system dpkg-query -L folivant >"$work/package-files"
    logged apt-remove in_fresh_system "${apt[@]}" remove folivant
    local left=()
    while IFS= read -r path; do
        # Folders that hold other packages' files stay.
        if [ -d "$fresh$path" ] && [ ! -L "$fresh$path" ]; then
            [ -n "$(ls -A "$fresh$path")" ] || left+=("$path")
        elif [ -e "$fresh$path" ] || [ -L "$fresh$path" ]; then
            left+=("$path")
        fi
    done <"$work/package-files"
    # The package's record in dpkg's database, too. What the program wrote into the home and the
    # temporary folder is the user's.
    while IFS= read -r path; do
        left+=("${path#"$fresh"}")
    done < <(find "$fresh" -xdev \( -path "$fresh/root" -o -path "$fresh/tmp" \) -prune -o \
        -iname '*folivant*' -print)
    [ ${#left[@]} -eq 0 ] || fail "apt-get remove left: ${left[*]}"
    ! grep -qs folivant "$fresh/usr/share/applications/mimeinfo.cache" ||
        fail "apt-get remove left folivant.desktop registered for .odt files"
    echo "apt-get remove folivant left no file of it and no registration."
}

# The README's install of one's own, into a prefix whose path needs quoting in the menu entry.
check_own_install() {
    local home="$work/Jo's home" prefix
    prefix="$home/.local"
    mkdir "$home"
    cmake --install "$package_build" --prefix "$prefix"
    local entry="$prefix/share/applications/folivant.desktop"
    desktop-file-validate "$entry"
    grep -qxF "Exec=\"$prefix/bin/folivant\" %f" "$entry" ||
        fail "the entry's Exec line: $(grep Exec "$entry")"
    # The prefix's share folder among the desktop's; a data home of its own, so that no entry
    # of this machine's user counts.
    mkdir "$work/data-home"
    local desktop=(env PATH=/usr/bin:/bin XDG_DATA_HOME="$work/data-home"
        XDG_DATA_DIRS="$prefix/share:/usr/share")
    expect_offered "after the install into $prefix" "${desktop[@]}"
    # As the desktop's "Open with" does: the entry found by its name, the prefix's bin not on
    # PATH, the document's path handed over.
    local document="$home/Jo's letter.odt" sandbox=()
    make_document "$document"
    [ "$(id -u)" -ne 0 ] || sandbox=(QTWEBENGINE_DISABLE_SANDBOX=1)
    "${desktop[@]}" "${sandbox[@]}" QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
        gtk-launch folivant "$document" >"$work/own-run.log" 2>&1
    expect_window_of "the program installed into $prefix" "$prefix/lib/folivant/folivant" 120 \
        "$work/own-run.log" "Folivant - $document"
    rm "$document"
    echo "The program installed into $prefix opened a document from its menu entry."

    cmake --build "$package_build" --target uninstall
    local left
    left="$(find "$home" -mindepth 1)"
    [ -z "$left" ] || fail "the uninstall left: $left"
    echo "The uninstall left $home as it was."
}

"$FOLIVANT_ROOT/scripts/package.sh"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$package_build/CMakeCache.txt")"
deb="$package_build/folivant_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $deb"
check_contents
start_display
check_fresh_system
check_own_install
echo "Package check passed: $deb"
