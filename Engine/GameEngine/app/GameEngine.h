#pragma once
// The engine-wide state that the platform object reads and sets: the executable's path
// and the restart request. Only these parts of the engine's program object exist so far;
// the entry, the main loop and start-up order join this class when they are built.
// Everything here is main-thread state.

class GameEngine {
public:
    // Remembers the program's full path (null gives empty).
    static void SetExecutablePath(const char* path);
    // The remembered path; empty until set.
    static const char* GetExecutablePath();

    // Asks the engine to restart after the current frame.
    static void RequestRestart();
    static bool IsRestartRequested();
    // Drops the request (the main loop does so at the start of every cycle).
    static void ClearRestartRequest();
};
