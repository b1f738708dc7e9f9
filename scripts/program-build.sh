#!/usr/bin/env bash
# The program's build, shared by the README's two commands: scripts/run.sh builds the program
# in it and scripts/test.sh builds and runs the program-level and picture tests in it, so the
# tests compile exactly what a newcomer's first command compiles. Sourced, not run.

# The folder: Ninja, the Optimised type (-O2, unity batches), g++ unless CC and CXX say
# otherwise, benchmarks and tests configured (only what a command asks for is built).
GE_PROGRAM_BUILD=build

# Empties a build folder that another generator or another compiler made: CMake cannot
# switch either in place.
ge_fresh_folder() { # folder, C++ compiler name (empty: any)
    local dir=$1 compiler=$2 cache=$1/CMakeCache.txt
    [ -f "$cache" ] || return 0
    if ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$cache" ||
        { [ -n "$compiler" ] && ! grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=.*/$compiler\$" "$cache"; }; then
        rm -rf "$dir"
    fi
}

ge_configure_program_build() {
    ge_fresh_folder "$GE_PROGRAM_BUILD" ""
    cmake -S . -B "$GE_PROGRAM_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Optimised -DGE_SANITIZE= \
        -DGE_UNITY=ON -DGE_BUILD_TESTS=ON -DGE_BUILD_BENCH=ON >/dev/null
}
