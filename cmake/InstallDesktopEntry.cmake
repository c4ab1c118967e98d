# Part of the install script: writes the menu entry with the installed program's full path in
# its Exec line, installs it into FOLIVANT_APPLICATIONS_DIR and registers it for the document
# type it opens. A package's install (DESTDIR) leaves that to the system's packaging.
get_filename_component(program "${CMAKE_INSTALL_PREFIX}/${FOLIVANT_PROGRAM_LINK}" ABSOLUTE)

# The entry's quoting rules: a path with a reserved character is quoted, with ", `, $ and \
# escaped inside the quotes; then the value's own escapes for \ and for control characters,
# and %% for a literal %, which would otherwise start a field code.
set(exec "${program}")
if(exec MATCHES "[ \t\n\"'\\\\<>~|&;$*?#()`]")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
    set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "\n" "\\n" exec "${exec}")
string(REPLACE "\t" "\\t" exec "${exec}")
string(REPLACE "\r" "\\r" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")

set(FOLIVANT_DESKTOP_EXEC "${exec}")
configure_file("${FOLIVANT_DESKTOP_TEMPLATE}" "${FOLIVANT_DESKTOP_ENTRY}" @ONLY)
file(INSTALL "${FOLIVANT_DESKTOP_ENTRY}"
    DESTINATION "${CMAKE_INSTALL_PREFIX}/${FOLIVANT_APPLICATIONS_DIR}")
if("$ENV{DESTDIR}" STREQUAL "")
    include("${CMAKE_CURRENT_LIST_DIR}/DesktopDatabase.cmake")
    folivant_update_desktop_database("${CMAKE_INSTALL_PREFIX}/${FOLIVANT_APPLICATIONS_DIR}")
endif()
