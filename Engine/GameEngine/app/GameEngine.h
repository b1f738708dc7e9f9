#pragma once
// The engine-wide state that the platform object reads and sets: the executable's path
// and the restart request. Main thread only. The engine's lifecycle (initialise, run,
// shut down, restart) joins these when it is built.

namespace GameEngine {

// The path is copied; null gives empty.
void SetExecutablePath(const char* path);
// Empty until set.
const char* GetExecutablePath();

// The engine restarts after the current frame.
void RequestRestart();
bool IsRestartRequested();

// Tests: back to the process-start state.
void ResetForTest();

} // namespace GameEngine
