#pragma once
// The texts Symbols were made from, kept so that reports and console lines show
// "platform.prop" rather than a 64-bit value. One process-wide table behind a lock, filled
// by every Symbol made from a text and never shrinking during a run.
#include <cstdint>
#include <string_view>

#include "core/String.h"
#include "core/Symbol.h"

// Remembers text as the text of the Symbol crc (the first text seen wins: texts that
// differ only in letter case are one Symbol). Any thread.
void RememberSymbolText(uint64_t crc, std::string_view text);

// The text symbol was made from; its value as 16 hex digits when no text is known; empty
// for the empty Symbol. Any thread.
String SymbolText(Symbol symbol);
