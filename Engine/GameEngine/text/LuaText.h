#pragma once
// The Text family: scripts set and read the text keys of text agents and drive their pages
// and reveal. Argument 1 is the agent (ScriptArgToAgent); without an agent setters do
// nothing and readers give nil (measures 0, TextAdvancePage false, TextGetLines nothing).
// Setters store through the key's record, so the object sees the change when the frame
// next delivers property changes. TextGetPageStart and TextGetPageEnd give nil for a page
// outside 0 to count - 1. See docs/text.md. Main thread only.

// Adds the family's functions (app's family table calls it).
void AddTextScriptFunctions();
