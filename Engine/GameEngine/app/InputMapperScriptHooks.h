#pragma once
// The script side of input mappers: resolving a mapping's function by name, calling it with
// the event table, calling a handler's method, and releasing references, all on the main
// script state. Each call runs as a script thread (so it may wait) while threads are on.
// Main thread only.

// Installs the hooks into InputMapper (InputMapper::SetScriptHooks). The input family's
// adder installs them; tests that replaced them call it again.
void InstallInputMapperScriptHooks();
