#pragma once
// The event-log script functions: named logs over event stores, script events, queries,
// trimming, uploads and the session log.

// Adds the family's functions (for the program's family table).
void AddEventLogScriptFunctions();
