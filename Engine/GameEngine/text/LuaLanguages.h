#pragma once
// The Lang and Language script functions: the game language, records by id (the id as
// decimal text, so ids beyond what a script number holds are found), the current older
// language database and look-ups in one, and advancing the current line. The family's
// PhonemeTableAddAnimation works on phoneme tables and lives with them (chore/LuaPhonemeTables.h).
// No function raises a script error: databases, tables and resources that name nothing
// or do not load, and ids that name nothing, give nil, false, 0 or "" and change nothing.
// Main thread only.
#include <cstdint>

// The record id that id text names: leading blanks skipped, an optional sign (minus
// negates modulo 2^32), digits up to the first other character; no digits give 0, a value
// beyond 32 bits 4294967295.
uint32_t LangScriptParseID(const char* text);

// Adds the functions to the language family (for the program's family table).
void AddLanguageScriptFunctions();
