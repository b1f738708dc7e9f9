#pragma once
// Quit requests from outside the program. SIGINT, SIGTERM and SIGHUP do not end the process:
// they record a request that the engine takes at the end of a frame, so the run ends through
// the normal shutdown (preferences saved, exit code 0). A request stays pending until it is
// taken; code that can run for long (a script's loop) checks it and gives up.
namespace plat {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP; later calls do nothing. Meant for the
// first line of main, so that a signal is a request from the start (SDL leaves a handler
// installed before it alone).
void InstallQuitSignalHandlers();

// Records a request as a signal does. Safe inside a signal handler and on any thread.
void RaiseQuitRequest();

// True while a request is pending: one atomic load, cheap enough for checks inside loops.
bool IsQuitRequestPending();

// Takes the pending request: true at most once per pending request, which is then no longer
// pending. Requests raised while one is pending are one request.
bool TakeQuitRequest();

// True once a quit signal has arrived, and from then on until the process ends: taking the
// request does not clear it, so code that runs after the frame took it (shutdown callbacks)
// can still tell that it must give up.
bool WasQuitSignalled();

// How many requests were raised in this process, pending or taken.
unsigned QuitRequestCount();

// The start-up watch. Start-up steps (a device's creation, a mount, a message box) do not look
// at requests, and a user who asks a starting program to quit must not wait for them: while
// the watch is armed, a quit signal ends the process `seconds` after it arrived, with exit
// code 0, after a line on standard error and after closing a message box that is showing.
// Disarming it (when the frame loop, which takes requests, begins) leaves a later signal to
// the normal shutdown. The watch runs on a thread of its own from arming to disarming.
void ArmStartupQuitWatch(double seconds);
void DisarmStartupQuitWatch();

}  // namespace plat
