#pragma once
// The subtitle script functions: AdvanceActiveSubtitles, SubtitleAdvanceToEnd, the readers
// of one subtitle (dialog instance id, contribution, length, controller, prefix, text,
// bracketed comments, record id), the four Subtitle…Callback setters (each
// leaves exactly one callback, bound to the named script function) and the display-agent
// binders. Subtitles are named by their id; a missing or non-numeric id reads as 0, which
// no subtitle has. No function raises a script error: ids, agents and records that name
// nothing give nil, 0 or "". Main thread only. The family's SubtitleGetAgentName maps a
// line's actor to an agent through the chores' actor map (chore/LuaSubtitleAgents.h).
#include "core/String.h"

struct lua_State;
class Subtitle;

// The subtitle an id argument names: numbers (and numeric strings, "1") truncate toward zero;
// anything else is 0, which no subtitle has.
Subtitle* SubtitleScriptArg(lua_State* L, int index);

// The line's prefix and text as the subtitle shows them; false without a subtitle or record.
bool SubtitleScriptLine(Subtitle* subtitle, String& prefix, String& text);

// Adds the functions to the subtitle family (for the program's family table).
void AddSubtitleScriptFunctions();
