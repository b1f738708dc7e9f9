// The resource tests' container writers, built into the script tests too so script
// functions can mount real archives (the archive layout is the engine's own writer).
#include "resource/support/ContainerBytes.cpp"
