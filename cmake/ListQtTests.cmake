# Run after a Qt Test program is built: writes the program's tests, one "<class> <function>" or
# "<class> <function> <row>" line each, into LISTING, for AddQtTests.cmake.
# Takes TEST_EXECUTABLE and LISTING.

# -datatags calls the _data functions only; no window is made, so no display is needed.
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${TEST_EXECUTABLE} -datatags
    OUTPUT_FILE ${LISTING}
    ERROR_VARIABLE errors
    RESULT_VARIABLE result
    TIMEOUT 120)
if(NOT result EQUAL 0)
    file(REMOVE ${LISTING})
    message(FATAL_ERROR "Cannot list the tests of ${TEST_EXECUTABLE} (${result}):\n${errors}")
endif()
