# What `cmake --install` puts under the prefix, for a user's install and for the Debian package
# alike, and the `uninstall` target that takes it away again.
include(GNUInstallDirs)

# The program's own folder: the program beside its archiver copy, found by looking beside the
# executable. Not an architecture folder: nothing else links to what is in it.
set(FOLIVANT_PROGRAM_DIR lib/folivant)
set(FOLIVANT_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/folivant)
set(FOLIVANT_APPLICATIONS_DIR ${CMAKE_INSTALL_DATADIR}/applications)
set(FOLIVANT_METAINFO_DIR ${CMAKE_INSTALL_DATADIR}/metainfo)
set(FOLIVANT_MAN_DIR ${CMAKE_INSTALL_MANDIR}/man1)
set(FOLIVANT_ICON_DIRS ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size IN LISTS FOLIVANT_ICON_SIZES)
    list(APPEND FOLIVANT_ICON_DIRS ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Before anything is written: the folders that this install is about to create, so that the
# uninstall removes them again, and only them.
set(FOLIVANT_FOLDER_RECORD ${CMAKE_BINARY_DIR}/install_folders.txt)
install(CODE "
    set(FOLIVANT_INSTALL_FOLDERS \"${CMAKE_INSTALL_BINDIR};${FOLIVANT_PROGRAM_DIR};${FOLIVANT_DOC_DIR};${FOLIVANT_APPLICATIONS_DIR};${FOLIVANT_METAINFO_DIR};${FOLIVANT_MAN_DIR};${FOLIVANT_ICON_DIRS}\")
    set(FOLIVANT_FOLDER_RECORD \"${FOLIVANT_FOLDER_RECORD}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/RecordInstallFolders.cmake\")")

install(TARGETS folivant RUNTIME DESTINATION ${FOLIVANT_PROGRAM_DIR})
install(PROGRAMS ${ARCHIVER_PROGRAM} DESTINATION ${FOLIVANT_PROGRAM_DIR})
install(FILES ${ARCHIVER_LIBRARY} DESTINATION ${FOLIVANT_PROGRAM_DIR})
# <prefix>/bin/folivant links to the program beside its archiver. The link is made in the build
# tree and installed as a file, so that install_manifest.txt lists it for an uninstall.
# The link is relative, so it holds for any prefix and DESTDIR given at install time.
file(RELATIVE_PATH link_target
    /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${FOLIVANT_PROGRAM_DIR}/folivant)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install/link)
file(CREATE_LINK ${link_target} ${CMAKE_BINARY_DIR}/install/link/folivant SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/install/link/folivant DESTINATION ${CMAKE_INSTALL_BINDIR})

# The menu entry names the installed program by its full path, which is known only at install
# time (`cmake --install --prefix`): the menu does not search a PATH that lacks the prefix's bin.
install(CODE "
    set(FOLIVANT_DESKTOP_TEMPLATE \"${PROJECT_SOURCE_DIR}/packaging/folivant.desktop.in\")
    set(FOLIVANT_DESKTOP_ENTRY \"${CMAKE_BINARY_DIR}/install/folivant.desktop\")
    set(FOLIVANT_PROGRAM_LINK \"${CMAKE_INSTALL_BINDIR}/folivant\")
    set(FOLIVANT_APPLICATIONS_DIR \"${FOLIVANT_APPLICATIONS_DIR}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake\")")

install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/folivant.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size IN LISTS FOLIVANT_ICON_SIZES)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/folivant-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        RENAME folivant.png)
endforeach()

# The metainfo, the manual, the copyright file and the changelog carry the project's version,
# release date, site and maintainer.
set(FOLIVANT_APP_ID org.example.folivant)
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date -u -R -d ${FOLIVANT_RELEASE_DATE}
    OUTPUT_VARIABLE FOLIVANT_RELEASE_TIME OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
foreach(name folivant.metainfo.xml folivant.1 copyright changelog)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/${name}.in ${CMAKE_BINARY_DIR}/install/${name}
        @ONLY)
endforeach()
# Debian wants the manual and the changelog compressed with gzip -9n (no name, no time stamp).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(compressed "")
foreach(name folivant.1 changelog)
    add_custom_command(
        OUTPUT ${CMAKE_BINARY_DIR}/install/${name}.gz
        COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_BINARY_DIR}/install/${name}
                > ${CMAKE_BINARY_DIR}/install/${name}.gz
        DEPENDS ${CMAKE_BINARY_DIR}/install/${name}
        COMMENT "Compressing ${name}")
    list(APPEND compressed ${CMAKE_BINARY_DIR}/install/${name}.gz)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed})

install(FILES ${CMAKE_BINARY_DIR}/install/folivant.metainfo.xml
    DESTINATION ${FOLIVANT_METAINFO_DIR} RENAME ${FOLIVANT_APP_ID}.metainfo.xml)
install(FILES ${CMAKE_BINARY_DIR}/install/folivant.1.gz DESTINATION ${FOLIVANT_MAN_DIR})
install(FILES ${CMAKE_BINARY_DIR}/install/copyright ${CMAKE_BINARY_DIR}/install/changelog.gz
    DESTINATION ${FOLIVANT_DOC_DIR})

add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
            -DFOLDER_RECORD=${FOLIVANT_FOLDER_RECORD} -P ${PROJECT_SOURCE_DIR}/cmake/Uninstall.cmake
    COMMENT "Removing what the last install from this build folder wrote"
    VERBATIM)
