#pragma once
// The Dlg script functions over dialog graphs, and the argument forms they share.
//
// A dialog is named by a resource name (".dlog" appended when it has no extension), a
// Symbol proxy or a resource record's proxy; an object inside it by its name, a Symbol
// proxy or its id text "dlg_id: <unsigned decimal>". No function raises a script error:
// a dialog that names nothing or does not load, an object not found or of the wrong kind
// gives the function's empty result (nil, false, -1, "" or no value). None changes a
// graph. Main thread only.
#include <cstdint>

#include "dialog/Dlg.h"

struct lua_State;
class DlgChild;
class DlgNode;

// The dialog argument; an empty handle for anything else.
Handle<Dlg> ScriptArgToDlg(lua_State* L, int index);

// The id text form: "dlg_id: " text gives the id (name empty); another string or a Symbol
// proxy gives the name (id null); anything else leaves both null and empty.
void ScriptArgToDlgObjID(lua_State* L, int index, DlgObjID& id, Symbol& name);
// Pushes id as its text; the null id pushes nil. Answers the new top.
int ScriptPushDlgObjID(lua_State* L, const DlgObjID& id);

// The object argument resolved in dlg's graph: a node by name, else a child by name; or a
// node by id, else a child by id. At most one of node and child is set; both stay null
// when dlg is empty or its graph does not load.
void ScriptArgToDlgObject(lua_State* L, int index, const Handle<Dlg>& dlg, DlgNode*& node, DlgChild*& child);

// Pushes the table describing the node or child id of dlg's graph: "Node ID" and "NodeID"
// its id text, "Dlog" the graph's record proxy, "Type" its kind's Symbol (absent when the
// graph holds no such object). Answers the new top.
int ScriptPushDlgObjectTable(lua_State* L, const DlgObjID& id, const Handle<Dlg>& dlg);

// The type-name argument: a node kind's name, "all" (20), "choices child" (21) or
// "conditional child" (22), without regard to case; anything else 19.
int32_t ScriptArgToDlgNodeType(lua_State* L, int index);

// Adds the functions to the dialog graph family (for the program's family table).
void AddDialogGraphScriptFunctions();
