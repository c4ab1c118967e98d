# Sourced by run.sh and test.sh: installs what is missing from Debian 12's packages and builds
# Folivant into ./build (or $FOLIVANT_BUILD_DIR).
set -euo pipefail

FOLIVANT_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
FOLIVANT_BUILD_DIR="${FOLIVANT_BUILD_DIR:-$FOLIVANT_ROOT/build}"

BUILD_PACKAGES=(cmake make g++ pkg-config qt6-base-dev qt6-webengine-dev libxml2-dev
                libxslt1-dev zlib1g-dev p7zip-full libgtest-dev)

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
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

build_folivant() {
    local werror="${FOLIVANT_WERROR:-OFF}"
    cmake -S "$FOLIVANT_ROOT" -B "$FOLIVANT_BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DFOLIVANT_WERROR="$werror" "$@"
    cmake --build "$FOLIVANT_BUILD_DIR" -j"$(nproc)"
}

# QtWebEngine refuses to start its sandbox as root; only these scripts ever turn it off.
sandbox_off_if_root() {
    if [ "$(id -u)" -eq 0 ]; then
        echo "Running as root: QtWebEngine's sandbox is turned off for this run."
        export QTWEBENGINE_DISABLE_SANDBOX=1
    fi
}
