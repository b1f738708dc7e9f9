#!/usr/bin/env bash
# Installs what is missing, builds the engine and runs it on the sample game in data/:
# headless, with every console line echoed to standard error. The sample game plays its
# dialog through and quits, so the run ends by itself with exit code 0.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/program-build.sh
ge_configure_program_build
cmake --build "$GE_PROGRAM_BUILD" -j "$(nproc)" --target GameEngine
export GAMEENGINE_HEADLESS="${GAMEENGINE_HEADLESS:-1}"
export GAMEENGINE_CONSOLE="${GAMEENGINE_CONSOLE:-1}"
# A game that never quits still ends when nobody can close its window.
if [ -z "${DISPLAY:-}" ]; then
    export GAMEENGINE_FRAMES="${GAMEENGINE_FRAMES:-1200}"
fi
cd data && exec "../$GE_PROGRAM_BUILD/GameEngine"
