# The self-containment check (target alone_check): headers and source files of Engine/, tests/
# and bench/ compiled on their own, each as the only file of a translation unit, with
# -fsyntax-only: every one with GE_ALONE_ALL, else those named in GE_ALONE_FILES. Each costs
# about a second and there are over 2,000, so scripts/test.sh names only those a change since
# the last whole check can have broken (scripts/alone-files.sh). A unity batch hides a file
# that leans on the includes of the files before it, and a build type that inlines more hides
# a template used where it is not defined; both break a build with other settings. With clang
# the check also refuses a template instantiated in a header where no definition is visible
# (-Wundefined-func-template), the fault that only shows as a missing symbol in an optimised
# link. Warnings are errors here.
#
# Each file gets a one-line wrapper (build/alone/<path>.cpp: #include "<file>"), so a header
# is never the main file, and a stamp written when its compile passes; the compiler's
# dependency file reruns a check when anything the file includes changes.

function(ge_alone_includes out)
    set(flags -I${CMAKE_SOURCE_DIR}/Engine/GameEngine -I${CMAKE_SOURCE_DIR}/Engine -I${CMAKE_SOURCE_DIR}/tests)
    foreach(t PkgConfig::LUA PkgConfig::SDL2 PkgConfig::YAJL PkgConfig::SPEEX PkgConfig::CURL
              PkgConfig::VORBISFILE Boost::boost)
        get_target_property(dirs ${t} INTERFACE_INCLUDE_DIRECTORIES)
        foreach(d IN LISTS dirs)
            if(d)
                list(APPEND flags -isystem${d})
            endif()
        endforeach()
        get_target_property(options ${t} INTERFACE_COMPILE_OPTIONS)
        foreach(o IN LISTS options)
            if(o AND o MATCHES "^-D")
                list(APPEND flags ${o})
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES flags)
    set(${out} ${flags} PARENT_SCOPE)
endfunction()

function(ge_alone_check)
    set(files ${GE_ALONE_FILES})
    if(GE_ALONE_ALL)
        file(GLOB_RECURSE files CONFIGURE_DEPENDS
            ${CMAKE_SOURCE_DIR}/Engine/*.h ${CMAKE_SOURCE_DIR}/tests/*.h ${CMAKE_SOURCE_DIR}/bench/*.h
            ${CMAKE_SOURCE_DIR}/Engine/*.cpp ${CMAKE_SOURCE_DIR}/tests/*.cpp ${CMAKE_SOURCE_DIR}/bench/*.cpp)
    endif()
    # The layering check's fixture trees are not code to build.
    list(FILTER files EXCLUDE REGEX "/tests/layering/")
    ge_alone_includes(includes)
    set(warnings -Wall -Wextra -Werror)
    # Only in headers: a source file may rightly use a template another source file
    # instantiates explicitly.
    set(headerWarnings "")
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        set(headerWarnings -Wundefined-func-template)
    endif()
    set(defines -DGE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" -DGE_EFFECT_ARCHIVE="${CMAKE_BINARY_DIR}/GameEngineEffects.qma")
    set(stamps "")
    foreach(f IN LISTS files)
        cmake_path(ABSOLUTE_PATH f BASE_DIRECTORY ${CMAKE_SOURCE_DIR})
        file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${f})
        set(extra "")
        if(f MATCHES "\\.h$")
            set(extra ${headerWarnings})
        endif()
        set(wrapper ${CMAKE_BINARY_DIR}/alone/${rel}.cpp)
        set(stamp ${CMAKE_BINARY_DIR}/alone/${rel}.ok)
        # Written only when it changes, so a second configure reruns nothing.
        file(CONFIGURE OUTPUT ${wrapper} CONTENT "#include \"${f}\"\n")
        add_custom_command(OUTPUT ${stamp}
            COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only ${warnings} ${extra} ${defines} ${includes}
                    -MD -MF ${stamp}.d -MT ${stamp} ${wrapper}
            COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
            DEPENDS ${f} ${wrapper}
            DEPFILE ${stamp}.d
            COMMENT "Compiling ${rel} on its own"
            VERBATIM)
        list(APPEND stamps ${stamp})
    endforeach()
    add_custom_target(alone_check DEPENDS ${stamps})
endfunction()
