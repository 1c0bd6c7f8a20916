# Test helpers: the private database fixtures, orb_add_test() and orb_on_other_schemas().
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
#
#   orb_on_other_schemas(<test>...)
#
# registers NEEDS_DB tests once more for each company schema of another site's
# making (ORB_OTHER_SCHEMAS, see scripts/testdb.sh), as <test>_<schema>: the same
# program against a server of that schema, under the fixture orbdb_<schema>.
# Each schema has its own server, so these run beside the tests on our own.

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

set(ORB_OTHER_SCHEMAS plain bare)
foreach(schema IN LISTS ORB_OTHER_SCHEMAS)
    add_test(NAME orbdb_${schema}_start
             COMMAND ${ORB_TESTDB_SCRIPT} start ${ORB_TESTDB_DIR}-${schema} ${schema})
    set_tests_properties(orbdb_${schema}_start PROPERTIES
        FIXTURES_SETUP orbdb_${schema}
        RESOURCE_LOCK orbdb_${schema}
        LABELS "db;schema-${schema}"
        TIMEOUT 90)
    add_test(NAME orbdb_${schema}_stop COMMAND ${ORB_TESTDB_SCRIPT} stop ${ORB_TESTDB_DIR}-${schema})
    set_tests_properties(orbdb_${schema}_stop PROPERTIES
        FIXTURES_CLEANUP orbdb_${schema}
        RESOURCE_LOCK orbdb_${schema}
        LABELS "db;schema-${schema}"
        TIMEOUT 60)
endforeach()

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
            RESOURCE_LOCK orbdb
            LABELS "db;schema-ours")
    endif()
    set_tests_properties(${arg_NAME} PROPERTIES ENVIRONMENT "${env}")
endfunction()

function(orb_on_other_schemas)
    foreach(name IN LISTS ARGN)
        get_test_property(${name} FIXTURES_REQUIRED fixture)
        if(NOT fixture STREQUAL "orbdb")
            message(FATAL_ERROR "orb_on_other_schemas: ${name} is not a NEEDS_DB test")
        endif()
        get_test_property(${name} ENVIRONMENT env)
        get_test_property(${name} TIMEOUT timeout)
        foreach(schema IN LISTS ORB_OTHER_SCHEMAS)
            string(REPLACE "${ORB_TESTDB_DIR}/" "${ORB_TESTDB_DIR}-${schema}/" schema_env "${env}")
            add_test(NAME ${name}_${schema} COMMAND ${name})
            set_tests_properties(${name}_${schema} PROPERTIES
                FIXTURES_REQUIRED orbdb_${schema}
                RESOURCE_LOCK orbdb_${schema}
                LABELS "db;schema-${schema}"
                TIMEOUT ${timeout}
                ENVIRONMENT "${schema_env}")
        endforeach()
    endforeach()
endfunction()
