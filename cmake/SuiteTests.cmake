# station_discover_suites(<target> PREFIX <p> TIMEOUT <s> [ENVIRONMENT <e>] [SOLO <Suite.Test>...])
# Registers a GoogleTest executable with CTest as one test per test suite
# ("<p><Suite>", run with --gtest_filter=<Suite>.*) instead of one per test:
# every test process pays the start-up of a large executable (several times
# over under the sanitizers), and a suite's tests share one. The list is read
# from the executable after each link (cmake/discover_suites.cmake); a list
# that cannot be read fails the build. SOLO tests keep an entry of their own
# ("<p><Suite>.<Test>"), so a property such as a tighter time-out can name
# them. TIMEOUT is the guard per test; a suite gets it once per test, at most
# five times.
function(station_discover_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX;TIMEOUT;ENVIRONMENT" "SOLO")
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  string(REPLACE ";" "|" solo "${arg_SOLO}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D "EXE=$<TARGET_FILE:${target}>" -D "PREFIX=${arg_PREFIX}"
            -D "TIMEOUT=${arg_TIMEOUT}" -D "ENVIRONMENT=${arg_ENVIRONMENT}" -D "SOLO=${solo}"
            -D "WORKDIR=${CMAKE_CURRENT_BINARY_DIR}" -D "OUT=${list_file}"
            -P ${PROJECT_SOURCE_DIR}/cmake/discover_suites.cmake
    BYPRODUCTS ${list_file}
    VERBATIM)
  file(WRITE ${include_file}
       "if(EXISTS \"${list_file}\")\n  include(\"${list_file}\")\nelse()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
