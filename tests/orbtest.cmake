# Test helpers: the private database fixture and orb_add_test().
#
#   orb_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>]
#                [NEEDS_DB] [GUI] [TIMEOUT <seconds>] [WRAPPER <command...>])
#
# builds a Qt Test program and registers it with CTest. GUI tests run on the
# offscreen platform. NEEDS_DB tests get the private server of the fixture
# orbdb, started once before the first of them and stopped after the last,
# even when tests fail, and never run two at a time: they share its rows.
# WRAPPER runs the program through another command, given the program's path
# as its last argument.

set(ORB_TESTDB_DIR ${CMAKE_BINARY_DIR}/testdb)
set(ORB_TESTDB_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/testdb.sh)

add_test(NAME orbdb_start COMMAND ${ORB_TESTDB_SCRIPT} start ${ORB_TESTDB_DIR})
set_tests_properties(orbdb_start PROPERTIES
    FIXTURES_SETUP orbdb
    RESOURCE_LOCK orbdb
    TIMEOUT 90)

add_test(NAME orbdb_stop COMMAND ${ORB_TESTDB_SCRIPT} stop ${ORB_TESTDB_DIR})
set_tests_properties(orbdb_stop PROPERTIES
    FIXTURES_CLEANUP orbdb
    RESOURCE_LOCK orbdb
    TIMEOUT 60)

# Sanitizer settings for every test. The leak report is wanted, but system
# libraries that keep their caches until exit are suppressed by library in
# lsan.supp; nothing of ours is ever listed there.
set(ORB_TEST_SANITIZER_ENV
    "ASAN_OPTIONS=detect_leaks=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

function(orb_add_test)
    cmake_parse_arguments(PARSE_ARGV 0 arg "NEEDS_DB;GUI" "NAME;TIMEOUT" "SOURCES;LIBS;WRAPPER")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "orb_add_test: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT arg_NAME OR NOT arg_SOURCES)
        message(FATAL_ERROR "orb_add_test: NAME and SOURCES are required")
    endif()
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 300)
    endif()

    add_executable(${arg_NAME} ${arg_SOURCES})
    target_link_libraries(${arg_NAME} PRIVATE Qt6::Test ${arg_LIBS})

    if(arg_WRAPPER)
        add_test(NAME ${arg_NAME} COMMAND ${arg_WRAPPER} $<TARGET_FILE:${arg_NAME}>)
    else()
        add_test(NAME ${arg_NAME} COMMAND ${arg_NAME})
    endif()

    set(env ${ORB_TEST_SANITIZER_ENV})
    if(arg_GUI)
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    set_tests_properties(${arg_NAME} PROPERTIES TIMEOUT ${arg_TIMEOUT})
    if(arg_NEEDS_DB)
        list(APPEND env
            "ORBELIN_CONFIG=${ORB_TESTDB_DIR}/orbelin.conf"
            "ORB_TESTDB_CONF=${ORB_TESTDB_DIR}/testdb.conf")
        set_tests_properties(${arg_NAME} PROPERTIES
            FIXTURES_REQUIRED orbdb
            RESOURCE_LOCK orbdb)
    endif()
    set_tests_properties(${arg_NAME} PROPERTIES ENVIRONMENT "${env}")
endfunction()
