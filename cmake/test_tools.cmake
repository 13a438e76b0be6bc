# Groups of tests that need tools beyond the build packages. Where a tool is
# missing, its group is left out and the configure says which Debian
# packages bring it, so that a contributor with only the build packages and
# GoogleTest still builds and runs the rules' and the window's tests. The
# full run (./scripts/test) sets QUORVEL_ALL_TESTS, and a missing tool then
# fails the configure: no group is ever left out there unseen.
option(QUORVEL_ALL_TESTS "Fail the configure where a group of tests lacks a tool" OFF)

# quorvel_left_out(<message>): a group lacks its tools. Under
# QUORVEL_ALL_TESTS the configure fails; otherwise it says what is left out.
function(quorvel_left_out message)
    if(QUORVEL_ALL_TESTS)
        message(FATAL_ERROR "QUORVEL_ALL_TESTS is on, and a group lacks its tools: ${message}")
    endif()
    message(STATUS "Left out: ${message}")
endfunction()

# quorvel_test_tools(<group> PROGRAMS <name>... [FOUND <variable>...] PACKAGES <package>...)
# Sets QUORVEL_<group>_TESTS to whether every program (each found into a
# variable of its name in capitals, dashes as underscores) and every FOUND
# variable of an earlier find_package(... QUIET) is there.
function(quorvel_test_tools group)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROGRAMS;FOUND;PACKAGES")
    set(missing)
    foreach(program IN LISTS arg_PROGRAMS)
        string(TOUPPER "${program}" variable)
        string(REPLACE "-" "_" variable "${variable}")
        find_program(${variable} ${program})
        if(NOT ${variable})
            list(APPEND missing ${program})
        endif()
    endforeach()
    foreach(found IN LISTS arg_FOUND)
        if(NOT ${found})
            string(REGEX REPLACE "_FOUND$" "" library "${found}")
            list(APPEND missing ${library})
        endif()
    endforeach()
    string(TOUPPER "QUORVEL_${group}_TESTS" result)
    string(REPLACE "-" "_" result "${result}")
    if(missing)
        list(JOIN missing ", " missing)
        list(JOIN arg_PACKAGES " " packages)
        quorvel_left_out("${group} (no ${missing}): sudo apt-get install --no-install-recommends ${packages}")
        set(${result} FALSE PARENT_SCOPE)
    else()
        set(${result} TRUE PARENT_SCOPE)
    endif()
endfunction()
