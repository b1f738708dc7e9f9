#pragma once
// The subtitle script functions: AdvanceActiveSubtitles, SubtitleAdvanceToEnd, the readers
// of one subtitle (dialog instance id, contribution, length, controller, prefix, text,
// bracketed comments, speaking agent, record id), the four Subtitle…Callback setters (each
// leaves exactly one callback, bound to the named script function) and the display-agent
// binders. Subtitles are named by their id; a missing or non-numeric id reads as 0, which
// no subtitle has. No function raises a script error: ids, agents and records that name
// nothing give nil, 0 or "". Main thread only.

// Adds the functions to the subtitle family (for the program's family table).
void AddSubtitleScriptFunctions();
