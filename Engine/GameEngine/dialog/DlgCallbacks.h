#pragma once
// The engine-wide dialog graph callbacks: four lists of functions called with a dialog
// instance id, and two maps from a node type code to the name of a script function called
// when a node of that type is entered or left. They exist with or without a dialog manager;
// ClearAll empties them. Main thread only.
#include <cstdint>

#include "core/CallbackList.h"
#include "core/String.h"
#include "dialog/DlgObjID.h"
#include "meta/Map.h"
#include "resource/Handle.h"

class Dlg;

namespace DlgCallbacks {

// Map keys beyond the node kinds: every node, a choices child, a conditional child.
constexpr int32_t kEveryNode = 20;
constexpr int32_t kChoicesChild = 21;
constexpr int32_t kConditionalChild = 22;

CallbackList& ChoicesAvailable();
CallbackList& ChoicesChanged();
CallbackList& DialogBegin();
CallbackList& DialogEnd();
// Calls every function of list once with the instance id; how many were called.
int CallWithInstance(CallbackList& list, int32_t instanceID);

void SetNodeBegin(int32_t typeCode, const String& function);
void SetNodeEnd(int32_t typeCode, const String& function);
const Map<int32_t, String>& GetNodeBeginMap();
const Map<int32_t, String>& GetNodeEndMap();

// The type code's function, then the every-node one (not for the two child events), each
// called with the graph's name, "dlg_id: <node id in unsigned decimal>", the instance id
// and the count. The name is looked up as a global or a dotted path of fields: data never
// runs as script text.
void FireNodeBegin(int32_t typeCode, const Handle<Dlg>& dlg, const DlgObjID& node, int32_t instanceID,
                   int32_t count);
void FireNodeEnd(int32_t typeCode, const Handle<Dlg>& dlg, const DlgObjID& node, int32_t instanceID, int32_t count);

// Empties the four lists (deleting their functions) and both maps.
void ClearAll();

} // namespace DlgCallbacks
