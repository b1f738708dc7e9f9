#pragma once
// The engine's one console and the printf that writes to it. The console is made by an
// initialisation step and deleted at shutdown; without one, console output is dropped.

class ConsoleBase;

// True when the echo switch text turns the echo on: any value but empty or "0".
bool ConsoleEchoSwitchOn(const char* value);
// GAMEENGINE_CONSOLE as it was when first read (once per process).
bool ConsoleEchoFromEnvironment();

// Makes the engine console (mode 1) unless there is one; its echo follows the switch
// given, or the environment. False only when it could not be made.
bool CreateEngineConsole(bool echo);
bool CreateEngineConsole();
// Deletes the engine console; null afterwards. Waits for ConsolePrintf and
// ConsoleSetVerbosity calls of other threads that are using it.
void DestroyEngineConsole();
ConsoleBase* GetEngineConsole();

// Formats into 8,192 bytes (longer text is cut) and writes it to the engine console as
// one message at level 0 without a channel; the level and channel are reset before and
// after it. Any thread, also while another destroys the console.
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Stores the engine console's verbosity (and resets its message level and channel).
void ConsoleSetVerbosity(int verbosity);
