#!/usr/bin/env bash
# Installs what is missing, builds the engine and runs it on the sample game in data/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DGE_BUILD_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)"
if [ -x build/GameEngine ] && [ -d data ]; then
    # Without a display nobody can close the window: end after a few seconds of frames.
    if [ -z "${DISPLAY:-}" ]; then
        export GAMEENGINE_HEADLESS=1
        export GAMEENGINE_FRAMES="${GAMEENGINE_FRAMES:-600}"
    fi
    cd data && exec ../build/GameEngine
fi
# No engine program yet: the test suite is what there is to run.
ctest --test-dir build -j "$(nproc)" --timeout 300
