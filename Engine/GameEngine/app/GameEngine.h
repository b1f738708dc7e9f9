#pragma once
// The engine's lifecycle: bring every subsystem up in a fixed order, run frames until the
// window goes or a restart is asked for, take everything down again and, after a restart
// request, repeat the whole cycle. Also the small engine-wide state the rest of the
// program asks about (restart request, reset code, pause, executable path). Main thread
// only. The subsystems are reached through EngineSubsystems.
#include <cstdint>
#include <string>
#include <vector>

class PropertySet;

namespace GameEngine {

// Reset kinds (bits 4-6 of the reset code).
constexpr uint32_t kResetColdStart = 0x10;
constexpr uint32_t kResetByScript = 0x20;
constexpr uint32_t kResetThirdKind = 0x40;
constexpr uint32_t kResetKindMask = 0x70;

// The lifecycle loop: initialise (when not yet), run, shut down, and again while a restart
// was requested. Returns the exit code of the last run (0, or 1 after a refused start);
// the program ends the process with it.
int Main(const char* commandLine);

// Every step of the start-up order; always true. Stores the command line pointer, which
// HasCommandLine reads until Main clears it before the run step.
bool Initialize(const char* commandLine);
// Application start, frames until quit; the exit code (1 when the start was refused, else
// the code of a posted quit, 0 without one).
int Run();
// Every step of the shutdown order; nothing unless initialised.
void Shutdown();
bool IsInitialized();

// One frame; false when the window is gone or hidden (the loop then ends).
bool Loop();
// The render step; true when a frame was presented or a lost device was served.
bool RenderFrame();

// The path is copied; null gives empty.
void SetExecutablePath(const char* path);
const char* GetExecutablePath();
bool HasCommandLine();
// The safe-mode switch: false at start and nothing on this platform sets it.
bool IsSafeMode();
// The folder of the program file with its trailing '/'; empty when unknown.
const char* GetModuleDirectory();

void RequestRestart();
bool IsRestartRequested();

// replace: code := kind | (code & ~0x70); else code |= kind. Never cleared by a restart.
void SetResetKind(uint32_t kind, bool replace);
uint32_t GetResetCode();
// Bit n + 8 of the reset code; n above 7 is ignored (set) or false (get).
void SetResetUserBit(uint32_t n, bool on);
bool GetResetUserBit(uint32_t n);
bool IsHardwareResetPending();

// Pausing pauses the sound; resuming resynchronises the controllers, recalibrates the
// timer and raises the render delay to at least 4. The same state twice does nothing.
void SetPaused(bool paused);
bool IsPaused();

// The preferences set between initialise and shutdown; null otherwise (and while the
// preferences are not the engine's own, as in tests).
PropertySet* GetPreferences();

// Seconds since 1970 at the first initialise; 0 before. Kept across restarts.
int64_t GetStartTime();

// Frame-loop state.
uint32_t GetCacheFrameNumber();
// One frame more on the cache frame counter (a scene opens: what it touches is new).
void AdvanceCacheFrameNumber();
uint32_t GetRenderPassNumber();
// The render switch (on at process start; kept across restarts, as is the delay).
void SetRenderEnabled(bool enabled);
bool IsRenderEnabled();
// Raises the render delay to at least frames.
void RaiseRenderDelay(int frames);
int GetRenderDelay();
void SetPostUpdateCallEnabled(bool enabled);

// Ends the run after this many frames, counted from this call, as if the window had been
// closed (the development switch GAMEENGINE_FRAMES); 0 for no limit.
void SetFrameLimit(int64_t frames);
// The program asks for a game: without a _boot.lua found by name, Main says there is no
// game there and answers 1 instead of running. Off by default (tests drive Main without one).
void SetRequireGame(bool require);

// Tests: every lifecycle and frame step appends its name here while a trace is set.
void SetStepTrace(std::vector<std::string>* trace);
// Tests: back to the process-start state.
void ResetForTest();

} // namespace GameEngine
