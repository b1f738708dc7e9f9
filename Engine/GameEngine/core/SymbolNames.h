#pragma once
// The texts Symbols were made from, so that reports can name things by their text: one
// process-wide table from a Symbol's value to the first text that gave it. Any thread
// may remember and look up at once. The table never shrinks during a run; once it holds
// kMaxSymbolNameBytes of text, new texts are no longer remembered (their Symbols then
// show as numbers), so scripts that make endless unique names cannot exhaust memory.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/String.h"

inline constexpr size_t kMaxSymbolNameBytes = size_t(32) << 20;

// Remembers text as the name of value unless value already has one. Cheap when it has.
void RememberSymbolName(uint64_t value, std::string_view text);
// Remembers the name of after, the value of before continued over tail, when before
// has a name and after has none.
void RememberSymbolConcat(uint64_t before, uint64_t after, std::string_view tail);
// The remembered name of value: true and *out := the text; false, *out untouched.
bool FindSymbolName(uint64_t value, String* out);
// The heap bytes the table holds. It grows in steps and keeps what it outgrew (an arena),
// so a measure of one piece of work's memory leaves it out: what the table takes then
// depends on everything named before.
size_t SymbolNameTableHeapBytes();
