# Checks the one-way library order over a source tree:
#   cmake -DROOT=<Engine folder> -DLAYERS=Platform,core,... -P CheckLayers.cmake
# ROOT/Platform is the layer "Platform"; ROOT/GameEngine/<name> is the layer <name>.
# Every #include "<layer>/..." in a layer's files must name that layer or one before it
# in LAYERS, and every folder under ROOT/GameEngine must be a layer. Files directly in
# ROOT/GameEngine (the program's entry) and the tools under ROOT/Tools sit above every
# layer; only a tool includes "Tools/...". SDL and OpenGL headers (SDL*, SDL2/, GL/,
# GLES*/, EGL/, KHR/) are included only under ROOT/Platform. A source file
# defines members only of classes declared in its own folder (scripts/check_member_homes.py;
# -DALLOW=<file> names the accepted exceptions). Prints each offence and fails when there is one.
if(NOT ROOT OR NOT LAYERS)
    message(FATAL_ERROR "usage: cmake -DROOT=<folder> -DLAYERS=a,b,c -P CheckLayers.cmake")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
string(REPLACE "," ";" order "${LAYERS}")
list(LENGTH order top)

set(offences "")

# Folders of ROOT/GameEngine that the order does not name.
file(GLOB entries LIST_DIRECTORIES true RELATIVE ${ROOT}/GameEngine ${ROOT}/GameEngine/*)
foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${ROOT}/GameEngine/${entry})
        list(FIND order ${entry} at)
        if(at EQUAL -1 OR entry STREQUAL "Platform")
            string(APPEND offences "folder GameEngine/${entry} is not in the library order\n")
        endif()
    endif()
endforeach()

function(check_file path rel level)
    if(level GREATER 0)
        file(STRINGS ${path} system REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](SDL|GL/|GLES|EGL/|KHR/)")
        foreach(line IN LISTS system)
            string(STRIP "${line}" line)
            string(APPEND offences "${rel} has ${line}: SDL and OpenGL belong to Platform\n")
        endforeach()
    endif()
    file(STRINGS ${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" target "${line}")
        string(REGEX REPLACE "/.*$" "" folder "${target}")
        list(FIND order ${folder} at)
        if(at GREATER level)
            string(APPEND offences "${rel} includes \"${target}\", a folder above its own\n")
        elseif(folder STREQUAL "Tools" AND NOT rel MATCHES "^Tools/")
            string(APPEND offences "${rel} includes \"${target}\": the runtime does not include the tools\n")
        endif()
    endforeach()
    set(offences "${offences}" PARENT_SCOPE)
endfunction()

foreach(layer IN LISTS order)
    list(FIND order ${layer} level)
    if(layer STREQUAL "Platform")
        set(base ${ROOT}/Platform)
    else()
        set(base ${ROOT}/GameEngine/${layer})
    endif()
    if(NOT IS_DIRECTORY ${base})
        continue()
    endif()
    file(GLOB_RECURSE files RELATIVE ${base} ${base}/*.h ${base}/*.hpp ${base}/*.cpp ${base}/*.c ${base}/*.inl)
    foreach(f IN LISTS files)
        check_file(${base}/${f} "${layer}/${f}" ${level})
    endforeach()
endforeach()
# The program's entry and the tools (ROOT/Tools) sit above every layer.
file(GLOB entryFiles RELATIVE ${ROOT}/GameEngine ${ROOT}/GameEngine/*.h ${ROOT}/GameEngine/*.cpp ${ROOT}/GameEngine/*.c)
foreach(f IN LISTS entryFiles)
    check_file(${ROOT}/GameEngine/${f} "GameEngine/${f}" ${top})
endforeach()
if(IS_DIRECTORY ${ROOT}/Tools)
    file(GLOB_RECURSE toolFiles RELATIVE ${ROOT} ${ROOT}/Tools/*.h ${ROOT}/Tools/*.cpp ${ROOT}/Tools/*.c)
    foreach(f IN LISTS toolFiles)
        check_file(${ROOT}/${f} "${f}" ${top})
    endforeach()
endif()

# Members defined in another folder than their class: the include order cannot see them.
find_program(GE_PYTHON3 python3 REQUIRED)
get_filename_component(memberCheck "${CMAKE_CURRENT_LIST_DIR}/../scripts/check_member_homes.py" ABSOLUTE)
execute_process(COMMAND ${GE_PYTHON3} ${memberCheck} ${ROOT} ${LAYERS} "${ALLOW}"
                OUTPUT_VARIABLE memberOffences RESULT_VARIABLE memberResult)
if(NOT memberResult EQUAL 0)
    if(NOT memberOffences)
        set(memberOffences "${memberCheck} failed (${memberResult})\n")
    endif()
    string(APPEND offences "${memberOffences}")
endif()

if(offences)
    message(FATAL_ERROR "The library order is broken:\n${offences}")
endif()
message(STATUS "library order kept: ${LAYERS}")
