#pragma once
// The game's name as the scripts set it: one engine-wide text, empty at start, read by
// the scripts and by the acting palettes and dialog branches. It lives in a fixed buffer
// of kGameNameCapacity bytes. Main thread only.
#include <cstddef>

constexpr size_t kGameNameCapacity = 512;

// Copies name (null: empty) into the buffer; a longer name is cut to the first
// kGameNameCapacity - 1 bytes.
void SetGameName(const char* name);
// The buffer's text; never null.
const char* GetGameName();
