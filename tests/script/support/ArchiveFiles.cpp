// The resource tests' archive and container writers, built into the script tests too so
// script functions can mount real archives.
#include "resource/support/ArchiveBytes.cpp"
#include "resource/support/ContainerBytes.cpp"
