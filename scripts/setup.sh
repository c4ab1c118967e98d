# Sourced by the scripts beside it: installs what is missing from Debian 12's packages and builds
# Folivant into ./build (or $FOLIVANT_BUILD_DIR).
set -euo pipefail

FOLIVANT_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
FOLIVANT_BUILD_DIR="${FOLIVANT_BUILD_DIR:-$FOLIVANT_ROOT/build}"

# What building the viewer needs, and what building its tests needs besides.
BUILD_PACKAGES=(cmake make g++ pkg-config qt6-base-dev qt6-webengine-dev libxml2-dev
                libxslt1-dev p7zip-full)
TEST_BUILD_PACKAGES=(zlib1g-dev libgtest-dev)

install_missing() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages: ${missing[*]}" >&2
        echo "Install them as root: apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing ${missing[*]}"
    apt_get update -qq
    DEBIAN_FRONTEND=noninteractive apt_get install -y -qq "${missing[@]}"
}

# apt-get, waiting up to 10 minutes while another package manager run (unattended upgrades after
# a boot, say) holds apt's locks. apt-get update does not wait for its lock even when told to, so
# both commands are tried again until the lock is free.
apt_get() {
    local errors waited=0
    while ! errors="$(apt-get "$@" 2>&1 >&3)"; do
        if ! grep -q "Could not get lock" <<<"$errors" || [ "$waited" -ge 600 ]; then
            printf '%s\n' "$errors" >&2
            return 1
        fi
        if [ "$waited" -eq 0 ]; then
            echo "Waiting for another package manager run to end:" \
                "$(sed -n 's/^E: Could not get lock \(.*\)\. It is held by \(.*\)$/\2 holds \1/p' \
                    <<<"$errors" | head -n 1)"
        fi
        sleep 5
        waited=$((waited + 5))
    done 3>&1
    [ -z "$errors" ] || printf '%s\n' "$errors" >&2
}

configure_folivant() {
    cmake -S "$FOLIVANT_ROOT" -B "$FOLIVANT_BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DFOLIVANT_WERROR="${FOLIVANT_WERROR:-OFF}" "$@"
}

build_folivant() {
    configure_folivant "$@"
    cmake --build "$FOLIVANT_BUILD_DIR" -j"$(nproc)"
}

# The program alone. A new build folder is set up without the tests (and so without
# GoogleTest); one that has them keeps them, so that switching to the tests rebuilds nothing.
build_viewer() {
    local settings=()
    [ -f "$FOLIVANT_BUILD_DIR/CMakeCache.txt" ] || settings=(-DFOLIVANT_BUILD_TESTS=OFF)
    configure_folivant "${settings[@]}"
    cmake --build "$FOLIVANT_BUILD_DIR" -j"$(nproc)" --target folivant
}

# QtWebEngine refuses to start its sandbox as root; only these scripts ever turn it off.
sandbox_off_if_root() {
    if [ "$(id -u)" -eq 0 ]; then
        echo "Running as root: QtWebEngine's sandbox is turned off for this run."
        export QTWEBENGINE_DISABLE_SANDBOX=1
    fi
}
