# Part of the install script and of Uninstall.cmake. The desktop finds the programs that open a
# document type in the mimeinfo.cache of each applications folder, which update-desktop-database
# writes from the menu entries there: the Debian package has dpkg's trigger of desktop-file-utils
# write it, an install of one's own writes it here.

# Writes the cache of `folder` again from the entries it holds now. A cache that then names no
# type is removed, so that a folder that the install made can go with it.
function(folivant_update_desktop_database folder)
    if(NOT IS_DIRECTORY "${folder}")
        return()
    endif()
    find_program(UPDATE_DESKTOP_DATABASE update-desktop-database)
    if(NOT UPDATE_DESKTOP_DATABASE)
        message(STATUS "update-desktop-database (Debian's desktop-file-utils) is missing: "
            "the document types of the entries in ${folder} are not registered")
        return()
    endif()
    execute_process(COMMAND "${UPDATE_DESKTOP_DATABASE}" -q "${folder}" RESULT_VARIABLE failed)
    if(failed)
        message(WARNING "update-desktop-database ${folder} ended with ${failed}")
    endif()
    set(cache "${folder}/mimeinfo.cache")
    if(EXISTS "${cache}")
        file(STRINGS "${cache}" types REGEX "=")
        if(NOT types)
            file(REMOVE "${cache}")
        endif()
    endif()
endfunction()
