#pragma once
// The chore script functions (family kFamilyChores): play a chore on a new controller (and
// wait for it), the default agent remap, a chore's length, agents and flags, its agents'
// attachments, removing agents and control values, the random choice among an agent's
// sound resources and the forced window of a playing look. They edit the shared chore, so
// every later instance and every holder of its handle sees the edit. A chore argument is a
// resource name ("chore" added when it has no extension) or the proxy of a record; an
// agent argument a name or an agent's proxy. An argument of the wrong type is reported
// once on "ScriptError", naming the function, and read as missing. Main thread only. See
// docs/chore-types.md.

// Adds the family's twenty functions and answers the controller family's chore look-up.
void AddChoreScriptFunctions();
