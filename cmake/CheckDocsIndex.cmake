# Checks that docs/README.md links every page under docs/:
#   cmake -DDOCS=<docs folder> -P CheckDocsIndex.cmake
# Names each file under DOCS (below it too) that the index has no "(path)" link to, and
# each link to a page that is not there.
if(NOT DOCS)
    message(FATAL_ERROR "usage: cmake -DDOCS=<folder> -P CheckDocsIndex.cmake")
endif()
get_filename_component(DOCS "${DOCS}" ABSOLUTE)
if(NOT EXISTS ${DOCS}/README.md)
    message(FATAL_ERROR "${DOCS}/README.md is missing")
endif()
file(READ ${DOCS}/README.md index)

set(unlisted "")
file(GLOB_RECURSE files RELATIVE ${DOCS} ${DOCS}/*)
list(SORT files)
foreach(f IN LISTS files)
    if(f STREQUAL "README.md")
        continue()
    endif()
    string(FIND "${index}" "](${f})" at)
    if(at EQUAL -1)
        string(APPEND unlisted "  ${f}\n")
    endif()
endforeach()

set(dangling "")
# Links to pages of the folder: "(name.md)" or "(sub/name.md)", with or without an anchor.
string(REGEX MATCHALL "\\([A-Za-z0-9_./-]+\\.md[)#]" links "${index}")
foreach(link IN LISTS links)
    string(REGEX REPLACE "^\\((.*)[)#]$" "\\1" target "${link}")
    if(NOT EXISTS ${DOCS}/${target})
        string(APPEND dangling "  ${target}\n")
    endif()
endforeach()

if(unlisted OR dangling)
    message(FATAL_ERROR "docs/README.md is out of date.\nNot listed:\n${unlisted}Listed but missing:\n${dangling}")
endif()
message(STATUS "docs/README.md lists every page")
