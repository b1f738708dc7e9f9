#pragma once
// SaveGame: the engine's own record inside a saved game, the resource "default.save" of
// the saved-game bundle. It names the script to run after a load, the agents that stand
// away from their scene start transform, the runtime property sets stored beside it in
// the same bundle, and the bootable resource sets that were enabled.
//
// Stored form (a binary meta stream; every member in its own size block, nothing framed
// inside a member): mLuaDoFile (u32 length, bytes), mAgentInfo (u32 count, then per entry
// Symbol, 3 floats, 4 floats, '1'/'0', Symbol, Symbol), mRuntimePropNames and
// mEnabledDynamicSets (u32 count, Symbols in ascending 64-bit order). A version record
// that does not match the running type fails the read. See docs/saved-games.md.
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "core/Vector.h"
#include "meta/DCArray.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaClass.h"
#include "meta/Set.h"
#include "meta/ValueTypes.h"

class SaveGame {
public:
    // One agent moved away from its scene start transform.
    struct AgentInfo {
        Symbol mAgentName;
        Vector3 mPosition;                      // local position of the agent's node
        Quaternion mQuaternion;                 // local orientation of the agent's node
        bool mbAttached = false;                // the node had a parent node
        Symbol mAttachedToAgent;                // owner of the parent node; empty when not attached
        Symbol mAttachedToNode;                 // the parent node unless it is that agent's root

        GE_META_CLASS("SaveGame::AgentInfo", 0);
    };

    // The saved game's record name inside its bundle.
    static constexpr const char* kRecordName = "default.save";

    String mLuaDoFile;
    DCArray<AgentInfo> mAgentInfo;
    Set<Symbol> mRuntimePropNames;
    Set<Symbol> mEnabledDynamicSets;

    GE_META_CLASS("SaveGame", 0);
    static constexpr const char* kMetaExtension = "save";
};
