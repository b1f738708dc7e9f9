#pragma once
// The synchronised file systems' script functions: SyncFsAsync, SyncFsRefreshAsync,
// SyncFsCancel, SyncFsErase and SyncFsLoad. None returns a value.

// Adds the family's functions (for the program's family table).
void AddSyncFsScriptFunctions();
