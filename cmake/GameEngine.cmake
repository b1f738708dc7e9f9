# ge_unity_groups(target sources...): with GE_UNITY, puts the target's sources into unity
# batches of up to GE_UNITY_BATCH files in their order, each file into the first batch with
# room that holds no file sharing one of its file-local names (cmake/UnityApart.cmake).
# Shared test helpers (support/ folders) form one batch "support" of their own in each target.
function(ge_unity_groups target)
    if(NOT GE_UNITY)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
    set(batches 0)
    foreach(src IN LISTS ARGN)
        file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
        if(rel MATCHES "(^|/)support/")
            set_source_files_properties(${src} PROPERTIES UNITY_GROUP support)
            continue()
        endif()
        string(MAKE_C_IDENTIFIER "${rel}" id)
        set(keys ${GE_APART_${id}})
        set(chosen ${batches})
        if(batches GREATER 0)
            math(EXPR last "${batches} - 1")
            foreach(b RANGE 0 ${last})
                if(NOT count_${b} LESS GE_UNITY_BATCH)
                    continue()
                endif()
                set(apart FALSE)
                foreach(k IN LISTS keys)
                    # "+name": the file's using-directive brings in a name that a file
                    # holding "name" defines for itself; two such users may share a batch.
                    if(k MATCHES "^\\+(.*)")
                        set(against ${CMAKE_MATCH_1})
                    else()
                        set(against ${k} +${k})
                    endif()
                    foreach(a IN LISTS against)
                        if(a IN_LIST keys_${b})
                            set(apart TRUE)
                        endif()
                    endforeach()
                    if(apart)
                        break()
                    endif()
                endforeach()
                if(NOT apart)
                    set(chosen ${b})
                    break()
                endif()
            endforeach()
        endif()
        if(chosen EQUAL batches)
            set(count_${chosen} 0)
            set(keys_${chosen} "")
            math(EXPR batches "${batches} + 1")
        endif()
        math(EXPR count_${chosen} "${count_${chosen}} + 1")
        list(APPEND keys_${chosen} ${keys})
        set_source_files_properties(${src} PROPERTIES UNITY_GROUP ${target}_${chosen})
    endforeach()
endfunction()

# ge_library(name folder DEPS ...): a static library of every source below folder.
# An empty or missing folder still yields a library so the link order stays fixed.
function(ge_library name folder)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
    if(NOT srcs)
        set(stub ${CMAKE_BINARY_DIR}/stubs/${name}_empty.cpp)
        # Written only when it changes, so a second configure rebuilds nothing.
        file(CONFIGURE OUTPUT ${stub} CONTENT "// placeholder for an empty subsystem\n")
        set(srcs ${stub})
    endif()
    add_library(${name} STATIC ${srcs})
    ge_unity_groups(${name} ${srcs})
    target_include_directories(${name} PUBLIC
        ${CMAKE_SOURCE_DIR}/Engine/GameEngine ${CMAKE_SOURCE_DIR}/Engine)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# ge_test_program(name labels sources...): one GoogleTest program registered with CTest.
# ge_test_code(target): what test code compiles with, in programs and shared helpers alike.
function(ge_test_code target)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(${target} PRIVATE GE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    # The test programs are half of the sanitizer build's compile time, most of it
    # instrumenting the test code itself. They keep AddressSanitizer and the arithmetic checks
    # but compile at -O0 and without the per-access pointer checks, about 40 % less; the engine
    # libraries they test keep every check (docs/build-layout.md).
    if(GE_SANITIZE STREQUAL "address" AND CMAKE_BUILD_TYPE STREQUAL "Sanitize")
        target_compile_options(${target} PRIVATE -O0
            -fno-sanitize=alignment,null,pointer-overflow,object-size)
    endif()
endfunction()

# ge_test_support(name lib sources...): shared test helpers compiled once for every program
# that links name, instead of once in each. An object library: its objects go into each
# program whole, so nothing they register at start-up is dropped as a static library's
# unreferenced members would be.
function(ge_test_support name lib)
    if(TARGET ${name})
        return()
    endif()
    add_library(${name} OBJECT ${ARGN})
    ge_unity_groups(${name} ${ARGN})
    target_link_libraries(${name} PUBLIC ${lib} GTest::gtest)
    ge_test_code(${name})
endfunction()

function(ge_test_program name lib labels)
    add_executable(${name} ${ARGN})
    ge_unity_groups(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE ${lib} GTest::gtest GTest::gtest_main GTest::gmock)
    ge_test_code(${name})
    # Each suite becomes one CTest test once the program is built (cmake/ListTestSuites.cmake);
    # a program not built yet shows as one failing test, unlabelled, so a label run skips it.
    set(suites ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
    string(REPLACE ";" "," labelArg "${labels}")
    add_custom_command(TARGET ${name} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}> -DOUT=${suites}
                -DLABELS=${labelArg} -DSOURCE=${CMAKE_SOURCE_DIR} -DWORKDIR=${CMAKE_CURRENT_BINARY_DIR}
                -P ${CMAKE_SOURCE_DIR}/cmake/ListTestSuites.cmake
        VERBATIM)
    set(includeFile ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
    file(WRITE ${includeFile}
        "if(EXISTS \"${suites}\")\n"
        "  include(\"${suites}\")\n"
        "else()\n"
        "  add_test(${name}_NOT_BUILT \"${CMAKE_COMMAND}\" -E false)\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${includeFile})
endfunction()

# ge_tests(sub lib): tests/<sub>/*_test.cpp become test_<sub>, labelled <sub>. Files named
# *_threads_test.cpp become test_<sub>_threads, labelled "threads" too, so the
# ThreadSanitizer run picks them out; files named *_program_test.cpp (tests that start the
# GameEngine program) become test_<sub>_program, labelled "program" too, which the plain
# optimised build runs; files named *_pictures_test.cpp (tests that draw through the OpenGL
# device under an Xvfb server of their own) become test_<sub>_pictures, labelled "pictures"
# too, which the plain and the sanitizer builds run. tests/<sub>/support/*.cpp,
# tests/support/*.cpp and the files GE_TESTS_SUPPORT_<sub> lists are shared helpers.
function(ge_tests sub lib)
    set(dir ${CMAKE_SOURCE_DIR}/tests/${sub})
    file(GLOB all CONFIGURE_DEPENDS ${dir}/*_test.cpp)
    file(GLOB threads CONFIGURE_DEPENDS ${dir}/*_threads_test.cpp)
    file(GLOB program CONFIGURE_DEPENDS ${dir}/*_program_test.cpp)
    file(GLOB pictures CONFIGURE_DEPENDS ${dir}/*_pictures_test.cpp)
    # The shared helpers: tests/support/*.cpp for every folder, compiled once; the folder's
    # own support/*.cpp and the helpers of a lower layer's tests it uses too
    # (GE_TESTS_SUPPORT_<sub>), compiled once for the folder's programs.
    file(GLOB common CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
    ge_test_support(test_support ge_platform ${common})
    set(support test_support)
    file(GLOB own CONFIGURE_DEPENDS ${dir}/support/*.cpp)
    list(APPEND own ${GE_TESTS_SUPPORT_${sub}})
    if(own)
        ge_test_support(test_support_${sub} ${lib} ${own})
        list(APPEND support test_support_${sub})
    endif()
    set(plain ${all})
    if(threads OR program OR pictures)
        list(REMOVE_ITEM plain ${threads} ${program} ${pictures})
    endif()
    if(plain)
        ge_test_program(test_${sub} ${lib} "${sub}" ${plain})
        target_link_libraries(test_${sub} PRIVATE ${support})
    endif()
    if(threads)
        ge_test_program(test_${sub}_threads ${lib} "threads;${sub}" ${threads})
        target_link_libraries(test_${sub}_threads PRIVATE ${support})
        set(GE_THREADS_TESTS ${GE_THREADS_TESTS} test_${sub}_threads PARENT_SCOPE)
    endif()
    if(program)
        ge_test_program(test_${sub}_program ${lib} "program;${sub}" ${program})
        target_link_libraries(test_${sub}_program PRIVATE ${support})
        set(GE_OPTIMISED_TESTS ${GE_OPTIMISED_TESTS} test_${sub}_program)
    endif()
    if(pictures)
        ge_test_program(test_${sub}_pictures ${lib} "pictures;${sub}" ${pictures})
        target_link_libraries(test_${sub}_pictures PRIVATE ${support})
        set(GE_OPTIMISED_TESTS ${GE_OPTIMISED_TESTS} test_${sub}_pictures)
    endif()
    set(GE_OPTIMISED_TESTS ${GE_OPTIMISED_TESTS} PARENT_SCOPE)
endfunction()

# The layering check over Engine/, and the check's own test on two small fixture trees:
# one that keeps the order and one with an include that reaches upward.
function(ge_layering_tests)
    string(REPLACE ";" "," layers "${GE_LAYERS}")
    set(check ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake)
    add_test(NAME Layering.EngineIncludesOnlyLowerFolders
        COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR}/Engine -DLAYERS=${layers}
                -DALLOW=${CMAKE_SOURCE_DIR}/cmake/LayerMemberExceptions.txt -P ${check})
    set(fixtures ${CMAKE_SOURCE_DIR}/tests/layering)
    add_test(NAME Layering.CheckAcceptsAnOrderedTree
        COMMAND ${CMAKE_COMMAND} -DROOT=${fixtures}/ordered -DLAYERS=Platform,low,high -P ${check})
    add_test(NAME Layering.CheckRefusesAnUpwardInclude
        COMMAND ${CMAKE_COMMAND} -DROOT=${fixtures}/upward -DLAYERS=Platform,low,high -P ${check})
    set_tests_properties(Layering.CheckRefusesAnUpwardInclude PROPERTIES
        PASS_REGULAR_EXPRESSION "low/Low.h includes \"high/High.h\".*high/High.h includes \"Tools/Gen/Gen.h\"")
    add_test(NAME Layering.CheckRefusesAFolderOutsideTheOrder
        COMMAND ${CMAKE_COMMAND} -DROOT=${fixtures}/unlisted -DLAYERS=Platform,low,high -P ${check})
    set_tests_properties(Layering.CheckRefusesAFolderOutsideTheOrder PROPERTIES
        PASS_REGULAR_EXPRESSION "folder GameEngine/stray is not in the library order")
    add_test(NAME Layering.CheckRefusesPlatformHeadersAbovePlatform
        COMMAND ${CMAKE_COMMAND} -DROOT=${fixtures}/platformheaders -DLAYERS=Platform,low,high -P ${check})
    set_tests_properties(Layering.CheckRefusesPlatformHeadersAbovePlatform PROPERTIES
        PASS_REGULAR_EXPRESSION "low/Low.h has #include <SDL2/SDL_opengl.h>.*high/High.cpp has #include <GL/glcorearb.h>.*GameEngine/Main.cpp has #include \"SDL.h\"")
    add_test(NAME Layering.CheckRefusesMembersDefinedInAnotherFolder
        COMMAND ${CMAKE_COMMAND} -DROOT=${fixtures}/memberhome -DLAYERS=Platform,low,high
                -DALLOW=${fixtures}/memberhome/allow.txt -P ${check})
    set_tests_properties(Layering.CheckRefusesMembersDefinedInAnotherFolder PROPERTIES
        PASS_REGULAR_EXPRESSION "high/High.cpp defines members of Low, declared in low/"
        FAIL_REGULAR_EXPRESSION "Listed.cpp|Local.cpp")
    # Discovered tests keep every label and their environment.
    add_test(NAME Layering.TestsCarryTheirSubsystemLabelAndEnvironment
        COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DCTEST=${CMAKE_CTEST_COMMAND}
                -P ${CMAKE_SOURCE_DIR}/cmake/CheckTestLabels.cmake)
    set_tests_properties(Layering.TestsCarryTheirSubsystemLabelAndEnvironment PROPERTIES LABELS "layering")
    # The engine opens files only through Engine/Platform.
    add_test(NAME Layering.EngineOpensFilesOnlyThroughThePlatformLayer
        COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR}/Engine -P ${CMAKE_SOURCE_DIR}/cmake/CheckPlatformSeam.cmake)
    set_tests_properties(Layering.EngineOpensFilesOnlyThroughThePlatformLayer PROPERTIES LABELS "layering")
    set_tests_properties(Layering.EngineIncludesOnlyLowerFolders Layering.CheckAcceptsAnOrderedTree
        Layering.CheckRefusesAnUpwardInclude Layering.CheckRefusesAFolderOutsideTheOrder
        Layering.CheckRefusesPlatformHeadersAbovePlatform Layering.CheckRefusesMembersDefinedInAnotherFolder
        PROPERTIES LABELS "layering")
endfunction()

# The reader harnesses of tests/fuzz (docs/fuzzing.md): *_fuzz.cpp, one harness a file,
# with their shared support and the test archive and container writers for seeds.
set(GE_FUZZ_LINK ge_sample_data) # the engine and the sample font and languages for seeds
function(ge_fuzz_sources out)
    file(GLOB support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/support/*.cpp)
    set(${out} ${CMAKE_SOURCE_DIR}/tests/fuzz/FuzzSupport.cpp ${support}
        ${CMAKE_SOURCE_DIR}/tests/resource/support/ContainerBytes.cpp
        ${CMAKE_SOURCE_DIR}/tests/platform/support/SoundFileBytes.cpp
        ${CMAKE_SOURCE_DIR}/tests/audio/support/VoiceBytes.cpp
        ${CMAKE_SOURCE_DIR}/tests/support/BitWriter.cpp
        ${CMAKE_SOURCE_DIR}/tests/anim/support/AnimEncoder.cpp
        ${CMAKE_SOURCE_DIR}/tests/anim/support/KeyEncoder.cpp PARENT_SCOPE)
endfunction()
# The sound seeds are encoded by libvorbisenc.
macro(ge_fuzz_encoder)
    if(NOT TARGET PkgConfig::VORBISENC)
        pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
    endif()
endmacro()

# test_fuzz, labelled "fuzz": every harness replayed over its seeds and corpus.
function(ge_fuzz_replay)
    file(GLOB harnesses CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp)
    if(NOT harnesses)
        return()
    endif()
    ge_fuzz_sources(support)
    ge_test_program(test_fuzz ${GE_FUZZ_LINK} "fuzz" ${CMAKE_SOURCE_DIR}/tests/fuzz/FuzzReplay_test.cpp
        ${harnesses} ${support})
    ge_fuzz_encoder()
    target_link_libraries(test_fuzz PRIVATE PkgConfig::VORBISENC)
endfunction()

# fuzz_<Name>: one libFuzzer program per harness (GE_SANITIZE=fuzzer, clang).
function(ge_fuzz_programs)
    file(GLOB harnesses CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp)
    ge_fuzz_sources(support)
    ge_fuzz_encoder()
    foreach(h IN LISTS harnesses)
        get_filename_component(stem ${h} NAME_WE)
        string(REGEX REPLACE "_fuzz$" "" name ${stem})
        add_executable(fuzz_${name} ${h} ${support})
        target_link_libraries(fuzz_${name} PRIVATE ${GE_FUZZ_LINK} PkgConfig::VORBISENC)
        target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
        target_compile_definitions(fuzz_${name} PRIVATE GE_FUZZ_LIBFUZZER=1 GE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    endforeach()
endfunction()
