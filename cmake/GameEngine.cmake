# ge_library(name folder DEPS ...): a static library of every source below folder.
# An empty folder still yields a library so the link order stays fixed.
function(ge_library name folder)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
    if(NOT srcs)
        set(stub ${CMAKE_BINARY_DIR}/stubs/${name}_empty.cpp)
        file(WRITE ${stub} "// placeholder for an empty subsystem\n")
        set(srcs ${stub})
    endif()
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC
        ${CMAKE_SOURCE_DIR}/Engine/GameEngine ${CMAKE_SOURCE_DIR}/Engine)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# ge_tests(sub lib): tests/<sub>/*_test.cpp become test_<sub>; files named
# *_threads_test.cpp become test_<sub>_threads, labelled "threads" so the
# ThreadSanitizer run picks them out. tests/<sub>/support/*.cpp are shared helpers.
function(ge_tests sub lib)
    set(dir ${CMAKE_SOURCE_DIR}/tests/${sub})
    file(GLOB all CONFIGURE_DEPENDS ${dir}/*_test.cpp)
    file(GLOB threads CONFIGURE_DEPENDS ${dir}/*_threads_test.cpp)
    file(GLOB support CONFIGURE_DEPENDS ${dir}/support/*.cpp ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
    set(plain ${all})
    if(threads)
        list(REMOVE_ITEM plain ${threads})
    endif()
    if(plain)
        add_executable(test_${sub} ${plain} ${support})
        target_link_libraries(test_${sub} PRIVATE ${lib} GTest::gtest GTest::gtest_main GTest::gmock)
        target_include_directories(test_${sub} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
        gtest_discover_tests(test_${sub} DISCOVERY_TIMEOUT 60
            PROPERTIES LABELS ${sub} ENVIRONMENT "GE_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
    endif()
    if(threads)
        add_executable(test_${sub}_threads ${threads} ${support})
        target_link_libraries(test_${sub}_threads PRIVATE ${lib} GTest::gtest GTest::gtest_main GTest::gmock)
        target_include_directories(test_${sub}_threads PRIVATE ${CMAKE_SOURCE_DIR}/tests)
        gtest_discover_tests(test_${sub}_threads DISCOVERY_TIMEOUT 60
            PROPERTIES LABELS "threads;${sub}" ENVIRONMENT "GE_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
        set(GE_THREADS_TESTS ${GE_THREADS_TESTS} test_${sub}_threads PARENT_SCOPE)
    endif()
endfunction()
