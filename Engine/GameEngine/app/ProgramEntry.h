#pragma once
// The program's entry: the development switches, the single-instance check, the
// executable path, then the engine's lifecycle loop.
#include <cstdint>
#include <string>

struct DevelopmentSwitches {
    bool headless = false;  // GAMEENGINE_HEADLESS
    int64_t frameLimit = 0; // GAMEENGINE_FRAMES; 0 for none
};

constexpr float kHeadlessFrameTime = 1.0f / 60.0f;

// The switches from their texts (null when unset). A switch is on for any value but empty
// or "0"; a frame count is a positive decimal number, anything else means no limit.
DevelopmentSwitches ParseDevelopmentSwitches(const char* headless, const char* frames);

// The command line as one text: the arguments after the program name joined by blanks.
std::string JoinCommandLine(int argc, char** argv);

// Runs the program and returns the process exit code: 1 at once, with a message, when
// there is no display and no headless switch; 0 at once when another copy of the same
// executable file name holds its lock (a lock file that cannot be used is reported on
// standard error and the program runs); else the engine's exit code.
int RunProgram(int argc, char** argv);
