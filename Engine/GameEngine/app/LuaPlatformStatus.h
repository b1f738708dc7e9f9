#pragma once
// The platform-status family of script functions: the storage, sign-in, profile,
// statistics and overlay questions that game scripts shared with other platforms ask.
// Most answer fixed values here; a few ask the Platform object; the joystick switch and
// the cursor limits belong to the game pad. Main thread only.

// Adds the family's functions (for the program's family table).
void AddPlatformStatusScriptFunctions();
