#pragma once
// The program's entry: the development switches, the single-instance check, the
// executable path, then the engine's lifecycle loop.
#include <cstdint>
#include <string>

struct DevelopmentSwitches {
    bool headless = false;  // GAMEENGINE_HEADLESS
    int64_t frameLimit = 0; // GAMEENGINE_FRAMES; 0 for none
    double scriptSeconds = 0.0; // GAMEENGINE_SCRIPT_SECONDS, headless only; 0 for no limit
    int64_t scriptMemoryBytes = 0; // GAMEENGINE_SCRIPT_MEMORY_MB; 0 for the allocator's default
};

constexpr double kDefaultHeadlessScriptSeconds = 30.0;
constexpr float kHeadlessFrameTime = 1.0f / 60.0f;

// The switches from their texts (null when unset). A switch is on for any value but empty
// or "0"; a frame count is a positive decimal number, anything else means no limit. The
// script-call limit applies only to headless runs: a positive number of seconds, 0 for none,
// kDefaultHeadlessScriptSeconds when unset or unreadable. The script memory cap, in any run,
// is a whole number of megabytes from 1 to 65536; anything else keeps the default.
DevelopmentSwitches ParseDevelopmentSwitches(const char* headless, const char* frames,
                                             const char* scriptSeconds = nullptr,
                                             const char* scriptMegabytes = nullptr);

// The command line as one text: the arguments after the program name joined by blanks.
std::string JoinCommandLine(int argc, char** argv);

// Runs the program and returns the process exit code: 1 at once, with a message, when
// there is no display and no headless switch; 0 at once when another copy of the same
// executable file name holds its lock (a lock file that cannot be used is reported on
// standard error and the program runs); else the engine's exit code.
int RunProgram(int argc, char** argv);
