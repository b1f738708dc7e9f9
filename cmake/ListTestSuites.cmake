# Registers a built GoogleTest program with CTest, one CTest test per test suite:
#   cmake -DPROGRAM=<program> -DOUT=<file.cmake> -DLABELS=<a,b> -DSOURCE=<source dir>
#         -DWORKDIR=<folder> -P ListTestSuites.cmake
# One process per suite instead of one per test case: under the sanitizers a test
# program's start-up costs more than most of its tests. Writes <OUT> (the add_test calls
# CTest reads) and <OUT minus .cmake>.counts ("<suite> <test cases>" lines, for the
# closing count of scripts/test.sh).
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${PROGRAM} --gtest_list_tests
    OUTPUT_VARIABLE listing RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${rc}):\n${err}")
endif()
string(REPLACE ";" "," labels "${LABELS}")
string(REPLACE "," ";" labels "${labels}")
string(REPLACE ";" "\\;" labels "${labels}")
string(REPLACE "\n" ";" lines "${listing}")

set(body "")
set(counts "")
set(suite "")
set(cases 0)
macro(close_suite)
    if(suite AND cases GREATER 0)
        # A suite's timeout grows with its cases, so a hang still ends a run early.
        math(EXPR limit "300 + 20 * ${cases}")
        if(limit GREATER 900)
            set(limit 900)
        endif()
        string(APPEND body
            "add_test([==[${suite}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
            "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]"
            " ENVIRONMENT [==[GE_SOURCE_DIR=${SOURCE}]==] LABELS \"${labels}\" TIMEOUT ${limit})\n")
        string(APPEND counts "${suite} ${cases}\n")
    endif()
    set(cases 0)
endmacro()
foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
        close_suite()
        set(suite "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  ([^ ]+)" AND NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
        math(EXPR cases "${cases} + 1")
    endif()
endforeach()
close_suite()

file(WRITE ${OUT} "${body}")
string(REGEX REPLACE "\\.cmake$" ".counts" countFile "${OUT}")
file(WRITE ${countFile} "${counts}")
