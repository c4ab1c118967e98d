# The Debian package, built by CPack from the install rules (scripts/package.sh):
# folivant_<project version>_<architecture>.deb, installed under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME folivant)
set(CPACK_PACKAGE_CONTACT "${FOLIVANT_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small viewer for OpenDocument Text files")
set(CPACK_PACKAGE_DESCRIPTION "\
Folivant shows OpenDocument Text (.odt) documents: their text, headings, lists,
tables, pictures, notes and a generated table of contents, without the
document's own formatting. It can save the page it shows as HTML together with
the document's pictures. It carries its own copy of the 7-Zip archiver.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${FOLIVANT_SITE_URL}")
# The libraries that the program and the archiver copy link to are read from the binaries (the
# web engine's library brings its helper program). Qt's window-system plugins, which Qt loads
# at run time, are not seen there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_STRIP_FILES ON)
# The install runs with DESTDIR and the real prefix, so that the menu entry names /usr/bin.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
