#!/usr/bin/env bash
# Builds Folivant's Debian package into ./build-package (or $FOLIVANT_PACKAGE_BUILD_DIR): a
# Release build without the tests, installed under /usr, with Debian's hardening flags and the
# dependencies that dpkg-shlibdeps reads from the binaries. Its last line is the package's path.
FOLIVANT_BUILD_DIR="${FOLIVANT_PACKAGE_BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-package}"
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

install_missing "${BUILD_PACKAGES[@]}" dpkg-dev file
# Read by CMake when it first sets up the build folder.
export DEB_BUILD_MAINT_OPTIONS="${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}"
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake -S "$FOLIVANT_ROOT" -B "$FOLIVANT_BUILD_DIR" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=/usr -DFOLIVANT_BUILD_TESTS=OFF -DFOLIVANT_WERROR="${FOLIVANT_WERROR:-OFF}"
cmake --build "$FOLIVANT_BUILD_DIR" -j"$(nproc)"
rm -f "$FOLIVANT_BUILD_DIR"/folivant_*.deb
(cd "$FOLIVANT_BUILD_DIR" && cpack -G DEB)
package="$(ls "$FOLIVANT_BUILD_DIR"/folivant_*.deb)"

# CPack gives any package with a shared object below /usr/lib maintainer scripts that run
# ldconfig: here the archiver's 7z.so, in a folder the dynamic linker never reads. A package with
# a postrm also stays in dpkg's records after apt-get remove, so the package goes without them.
unpacked="$FOLIVANT_BUILD_DIR/_CPack_Packages/unpacked"
rm -rf "$unpacked"
dpkg-deb -R "$package" "$unpacked"
rm -f "$unpacked/DEBIAN/postinst" "$unpacked/DEBIAN/postrm"
dpkg-deb --root-owner-group -b "$unpacked" "$package" >/dev/null
rm -rf "$unpacked"
echo "$package"
