# Included by CTest: registers each test function of a Qt Test program, and each data row of a
# function with rows, as a test of its own, so that every row runs in a fresh process under its
# own time limit and a failure or a hang carries its name.
# Takes TEST_NAME, TEST_EXECUTABLE, LISTING (written by ListQtTests.cmake), TIMEOUT (seconds),
# WATCHDOG (milliseconds, for Qt Test's QTEST_FUNCTION_TIMEOUT), ENVIRONMENT (a list),
# WORKING_DIRECTORY, LAUNCHER (a list run in front of the program; may be empty), RESOURCE_LOCK
# (may be empty) and LABELS (a list for every test; rows named "corpus: …" add `corpus`).

if(NOT EXISTS "${LISTING}")
    add_test("${TEST_NAME}_NOT_BUILT" "${TEST_NAME}_NOT_BUILT")
    return()
endif()

file(READ "${LISTING}" rest)
# Line by line without CMake's lists, which would split a row's name at ";" and "[".
while(NOT rest STREQUAL "")
    string(FIND "${rest}" "\n" end)
    if(end EQUAL -1)
        set(line "${rest}")
        set(rest "")
    else()
        string(SUBSTRING "${rest}" 0 ${end} line)
        math(EXPR next "${end} + 1")
        string(SUBSTRING "${rest}" ${next} -1 rest)
    endif()
    # A row's name may hold spaces.
    if(NOT line MATCHES "^[A-Za-z_][A-Za-z0-9_]* ([A-Za-z_][A-Za-z0-9_]*)( (.*))?$")
        continue()
    endif()
    set(selector "${CMAKE_MATCH_1}")
    set(labels "${LABELS}")
    if(NOT CMAKE_MATCH_2 STREQUAL "")
        set(selector "${selector}:${CMAKE_MATCH_3}")
        if(CMAKE_MATCH_3 MATCHES "^corpus: ")
            list(APPEND labels corpus)
        endif()
    endif()
    add_test("${TEST_NAME}/${selector}" ${LAUNCHER} "${TEST_EXECUTABLE}" "${selector}")
    # A row that skipped (QSKIP) and failed nowhere shows as skipped, not passed. Qt Test counts
    # initTestCase and cleanupTestCase as passed.
    set_tests_properties("${TEST_NAME}/${selector}" PROPERTIES
        TIMEOUT ${TIMEOUT}
        ENVIRONMENT "${ENVIRONMENT};QTEST_FUNCTION_TIMEOUT=${WATCHDOG}"
        WORKING_DIRECTORY "${WORKING_DIRECTORY}"
        SKIP_REGULAR_EXPRESSION "Totals: [0-9]+ passed, 0 failed, [1-9][0-9]* skipped")
    if(NOT labels STREQUAL "")
        set_tests_properties("${TEST_NAME}/${selector}" PROPERTIES LABELS "${labels}")
    endif()
    if(NOT RESOURCE_LOCK STREQUAL "")
        set_tests_properties("${TEST_NAME}/${selector}" PROPERTIES RESOURCE_LOCK "${RESOURCE_LOCK}")
    endif()
endwhile()
