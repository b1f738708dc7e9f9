#pragma once
// SubtitleGetAgentName, of the subtitle family: the agent the line's actor (its prefix)
// maps to through the actor-agent maps, "" for an id that names nothing. Main thread only.

// Adds the function to the subtitle family, after text's (for the program's family table).
void AddSubtitleAgentScriptFunctions();
