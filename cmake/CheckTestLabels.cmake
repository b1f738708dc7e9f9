# Checks the labels of the registered tests of a build folder (one CTest test per suite):
#   cmake -DBUILD=<build folder> -DCTEST=<ctest program> -P CheckTestLabels.cmake
# Every test labelled "threads", "program" or "pictures" also carries its subsystem's label (so
# `ctest -L core` runs the core threads tests too), and every test of a test program has
# the ENVIRONMENT the test programs are given, and no two test programs share a suite name (a
# suite is one CTest test, named after it). Prints each offence and fails when there is one;
# tests of programs not built yet have no labels and are not looked at.
cmake_minimum_required(VERSION 3.25)
if(NOT BUILD OR NOT CTEST)
    message(FATAL_ERROR "usage: cmake -DBUILD=<folder> -DCTEST=<ctest> -P CheckTestLabels.cmake")
endif()
# The verbose listing gives, per test, its environment, then "Labels: ...", then its name.
execute_process(COMMAND ${CTEST} --test-dir ${BUILD} -N -V
    OUTPUT_VARIABLE listing RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ctest could not list the tests of ${BUILD}")
endif()
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(offences "")
set(names "")
set(checked 0)
set(labels "")
set(environment FALSE)
foreach(line IN LISTS lines)
    if(line MATCHES "GE_SOURCE_DIR=")
        set(environment TRUE)
    elseif(line MATCHES "^Labels: (.*)$")
        string(REPLACE " " ";" labels "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^ *Test +#[0-9]+: (.*)$")
        set(name "${CMAKE_MATCH_1}")
        if(name IN_LIST names)
            string(APPEND offences "${name}: a suite of this name is in two test programs\n")
        endif()
        list(APPEND names "${name}")
        if(labels AND NOT "layering" IN_LIST labels)
            math(EXPR checked "${checked} + 1")
            list(REMOVE_ITEM labels threads program pictures)
            list(LENGTH labels subsystems)
            if(NOT subsystems EQUAL 1)
                string(APPEND offences "${name}: no subsystem label of its own\n")
            endif()
            if(NOT environment)
                string(APPEND offences "${name}: no GE_SOURCE_DIR in its environment\n")
            endif()
        endif()
        set(labels "")
        set(environment FALSE)
    endif()
endforeach()

if(offences)
    message(FATAL_ERROR "Test labels are not what the test programs were given:\n${offences}")
endif()
message(STATUS "${checked} tests carry their subsystem label and environment")
