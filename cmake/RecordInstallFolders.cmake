# Part of the install script: adds to FOLIVANT_FOLDER_RECORD the folders, out of
# FOLIVANT_INSTALL_FOLDERS (relative to the prefix) and the folders above them, that do not
# exist yet and that the install will create. A folder recorded by an earlier install stays
# recorded, since it is no longer missing when the same files are installed again.
get_filename_component(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(created "")
if(EXISTS "${FOLIVANT_FOLDER_RECORD}")
    file(STRINGS "${FOLIVANT_FOLDER_RECORD}" created)
endif()
foreach(folder IN LISTS FOLIVANT_INSTALL_FOLDERS)
    set(missing "${prefix}/${folder}")
    while(NOT IS_DIRECTORY "${missing}")
        list(APPEND created "${missing}")
        get_filename_component(missing "${missing}" DIRECTORY)
    endwhile()
endforeach()
list(REMOVE_DUPLICATES created)
list(SORT created)
list(JOIN created "\n" lines)
file(WRITE "${FOLIVANT_FOLDER_RECORD}" "${lines}\n")
