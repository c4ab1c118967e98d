# Copies the archiver beside the programs and records, in a generated header, four bytes of the
# copied program that CheckFileBytes later compares to prove the copy is intact.
set(ARCHIVER_PROGRAM ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/7z)
set(ARCHIVER_LIBRARY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/7z.so)
set(ARCHIVER_PROBE_HEADER ${CMAKE_BINARY_DIR}/generated/folivant/archiver_probe.h)

foreach(part 7z 7z.so)
    if(NOT EXISTS ${FOLIVANT_ARCHIVER_DIR}/${part})
        message(FATAL_ERROR "${FOLIVANT_ARCHIVER_DIR}/${part} is missing: install p7zip-full")
    endif()
endforeach()

add_custom_command(
    OUTPUT ${ARCHIVER_PROGRAM} ${ARCHIVER_LIBRARY}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
    COMMAND ${CMAKE_COMMAND} -E copy ${FOLIVANT_ARCHIVER_DIR}/7z ${FOLIVANT_ARCHIVER_DIR}/7z.so
            ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/
    DEPENDS ${FOLIVANT_ARCHIVER_DIR}/7z ${FOLIVANT_ARCHIVER_DIR}/7z.so
    COMMENT "Copying the archiver beside the programs")

add_custom_command(
    OUTPUT ${ARCHIVER_PROBE_HEADER}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=${ARCHIVER_PROGRAM} -DHEADER=${ARCHIVER_PROBE_HEADER}
            -P ${CMAKE_CURRENT_LIST_DIR}/WriteArchiverProbe.cmake
    DEPENDS ${ARCHIVER_PROGRAM} ${CMAKE_CURRENT_LIST_DIR}/WriteArchiverProbe.cmake
    COMMENT "Recording the archiver's probe bytes")

add_custom_target(archiver DEPENDS ${ARCHIVER_PROGRAM} ${ARCHIVER_LIBRARY} ${ARCHIVER_PROBE_HEADER})
