#pragma once
// The engine's shutdown callback: one global script function, named by the script function
// RegisterShutdownCallback, that every engine shutdown (restarts included) calls once.
// Main thread only.

// Calls the callback with a nil argument (nothing when none is set), then releases every
// LUAFunction's reference, this callback's included: the next run's scripts register
// their own.
void CallScriptShutdownCallback();

struct lua_State;
// The script function RegisterShutdownCallback(name): the global function of that name
// becomes the callback (registered with the engine family).
int luaRegisterShutdownCallback(lua_State* L);
