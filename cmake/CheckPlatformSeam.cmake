# Checks that the engine reaches files only through the platform layer:
#   cmake -DROOT=<Engine folder> -P CheckPlatformSeam.cmake
# No source under ROOT/GameEngine or ROOT/Tools may open a file or folder itself (stdio, iostreams,
# POSIX open/opendir): Engine/Platform does, behind its contracts. Prints each offence
# and fails when there is one.
if(NOT ROOT)
    message(FATAL_ERROR "usage: cmake -DROOT=<folder> -P CheckPlatformSeam.cmake")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

set(pattern "(std::)?(fopen|freopen|opendir|fdopendir)[ \t]*\\(|std::[io]?fstream|(^|[^A-Za-z0-9_.>])::open[ \t]*\\(")
set(offences "")
file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/GameEngine/*.h ${ROOT}/GameEngine/*.cpp ${ROOT}/GameEngine/*.c
     ${ROOT}/Tools/*.h ${ROOT}/Tools/*.cpp ${ROOT}/Tools/*.c)
foreach(f IN LISTS files)
    file(STRINGS ${ROOT}/${f} lines REGEX "${pattern}")
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        if(NOT line MATCHES "^//")
            string(APPEND offences "${f}: ${line}\n")
        endif()
    endforeach()
endforeach()

if(offences)
    message(FATAL_ERROR "Files opened outside the platform layer:\n${offences}")
endif()
message(STATUS "every file is opened through the platform layer")
