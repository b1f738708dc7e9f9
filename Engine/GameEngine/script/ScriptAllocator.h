#pragma once
// The Lua state's memory: blocks under 4,096 bytes come from a fixed 5 MB TLSF script
// heap, so Lua's many small blocks do not load the engine heap; larger blocks (and small
// ones the script heap cannot serve) come from the engine heap and are counted as
// large-block bytes. The script heap is made once and kept for the process.
#include <cstddef>
#include <cstdint>

class TLSFHeap;

constexpr size_t kScriptHeapSize = 0x500000;
constexpr size_t kScriptLargeBlockSize = 4096;
// Over budget: more large-block bytes than this, or the script heap at least 80 % full.
constexpr int32_t kScriptLargeBlockBudget = 0x4FFFFF;
constexpr float kScriptHeapFillBudget = 0.8f;

// The hard cap on large-block bytes: past it a growing block is refused and Lua raises its
// memory error inside the script that asked, so a runaway script cannot take the machine's
// memory (and the engine's with it).
constexpr int64_t kDefaultScriptMemoryLimit = int64_t(512) << 20;
// Outside every script call the engine's own pushes (arguments, code text, tables it builds)
// may pass the cap by this much: they run unprotected, where a memory error would end the
// process instead of one script.
constexpr int64_t kScriptEngineHeadroom = int64_t(16) << 20;

// Makes the script heap unless it exists; false when the engine heap has no 5 MB block.
bool CreateScriptHeap();
// The script heap; null before CreateScriptHeap.
TLSFHeap* GetScriptHeap();
// The script heap's block (kScriptHeapSize bytes); null before CreateScriptHeap.
void* GetScriptHeapBlock();

// The lua_Alloc of the state (user pointer unused).
void* ScriptLuaAlloc(void* ud, void* block, size_t oldSize, size_t newSize);
// Gives a block back to whichever heap holds it; null ignored.
void ScriptLuaFree(void* block);

// Sum of the engine-heap block sizes of the live large blocks.
int64_t GetScriptLargeBlockBytes();
bool IsScriptMemoryOverBudget();
// True when the large-block bytes have passed three quarters of the cap: an engine call into
// scripts collects first, so garbage a failed script left does not refuse the next one.
bool IsScriptMemoryNearCap();
// The cap on large-block bytes; 0 or less restores kDefaultScriptMemoryLimit.
void SetScriptMemoryLimit(int64_t bytes);
int64_t GetScriptMemoryLimit();
// Sets the count as if that many bytes of large blocks lived (tests of the budget).
void SetScriptLargeBlockBytesForTest(int64_t bytes);
