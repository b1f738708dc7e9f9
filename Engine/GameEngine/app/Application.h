#pragma once
// The application around the engine: its start and stop once per engine cycle, and the
// message and frame loop that calls GameEngine::Loop once per pass. Main thread only.

namespace Application {

// Clears the quit request; true at once when already initialised. Otherwise asks the
// platform for parental access (false refuses the start, nothing undone), then marks the
// application initialised.
bool Initialize();
// The message box of a refused start ("The application failed to intialize.").
void ShowStartFailure();
// Passes until quit: a frame unless paused (a false frame or a restart request ends the
// loop after it), the platform update, the stream poll, the system cursor, a yield or a
// bounded wait for messages, the pump (which also takes a posted quit), then the idle
// handlers.
void Run();
// Nothing when already shut down.
void Shutdown();
bool IsInitialized();

void RequestQuit();
bool IsQuitRequested();
// Like the system's quit message: the loop ends at its next pump, also when posted before
// Run (Initialize does not drop it); that run's exit code becomes exitCode.
void PostQuit(int exitCode);
// PostQuit asked for by the game itself (a script's EngineQuit), as WasQuitByGame tells.
void PostGameQuit(int exitCode);
// The exit code of the last Run: the posted quit's that ended it, else 0.
int GetExitCode();
// Whether the last run ended on a quit request from outside (a signal): the process ends
// then, even when a restart was asked for in the same pass.
bool WasQuitFromOutside();
// Whether the last run ended on the game's own quit (PostGameQuit).
bool WasQuitByGame();

// Longest wait for a message while the application is inactive, so asynchronous
// completions are still polled.
constexpr int kInactiveWaitMs = 50;

// Called once after every pump, in registration order; the list may change meanwhile.
using IdleHandler = void (*)(void* context);
void AddIdleHandler(IdleHandler handler, void* context);
void RemoveIdleHandler(IdleHandler handler, void* context);

// The system cursor state last asked for (true at first).
bool IsSystemCursorShown();

// Tests: back to the process-start state.
void ResetForTest();

} // namespace Application
