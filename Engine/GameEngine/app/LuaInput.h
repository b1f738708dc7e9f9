#pragma once
// The input family of script functions: the desktop keyboard and mouse, the pad's kind,
// input code names, and the input mappers ("imap" resources): activation, handlers,
// mapping edits and queued events. A mapper argument is a resource name ("imap" added
// when missing) or a record's proxy, loaded on demand; one that does not resolve makes
// the function do nothing (InputMapperIsActive answers false). Main thread only.

// Adds the family's functions and installs the mappers' script hooks.
void AddInputScriptFunctions();
