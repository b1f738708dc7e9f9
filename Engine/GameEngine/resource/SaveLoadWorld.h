#pragma once
// SaveLoadWorld: what the save/load manager needs of the running game that lives in later
// subsystems: the tear-down before a new game or a load, the script to run next, the
// agents a save records and a load puts back, the event log, game time and the
// preferences. The base answers as a game with nothing running: no agents, nothing to
// tear down, no events recorded. The program installs its own with
// SaveLoadManager::SetWorld; tests install recording stand-ins. Main thread only.
#include <cstdint>
#include <vector>

#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "core/Vector.h"
#include "resource/SaveGame.h"

class PropertySet;

// One agent of the engine's global agent list as a save sees it.
struct SaveLoadAgent {
    Symbol mName;
    bool mbInScene = false;        // the agent belongs to a scene
    bool mbListedInScene = false;  // that scene's agent list has an entry for it
    bool mbSceneTransient = false; // that scene is transient (bit 0 of its flag byte)
    PropertySet* mpAgentProps = nullptr;   // its property set (read with parents); may be null
    PropertySet* mpRuntimeProps = nullptr; // its runtime property set; may be null
    Vector3 mPosition;             // its node's local transform
    Quaternion mQuaternion;
    bool mbHasParent = false;      // its node has a parent node
    Symbol mParentAgent;           // the agent owning the parent node
    Symbol mParentNode;            // the parent node's name
    bool mbParentIsRoot = false;   // the parent node is that agent's root node
};

class SaveLoadWorld {
public:
    virtual ~SaveLoadWorld() = default;

    // ---- tear-down, called in this order (the manager clears the runtime sets between
    // ResetInputMappers and KillControllers, and unloads scenes and dialogs afterwards)
    // Stops every dialog (the Dlg 2.0 manager's instances, else the dialog UI and manager).
    virtual void StopDialogs() {}
    // The language-database registry forgets its cached list of database names.
    virtual void ForgetLanguageDatabaseNames() {}
    // Closes every open scene.
    virtual void CloseAllScenes() {}
    // "InputMapperDeactivateAll()" and the input callback lists.
    virtual void ResetInputMappers() {}
    // Kills every playback controller, then collects the released ones.
    virtual void KillControllers() {}

    // ---- scripts
    // The script manager's next script, started on a fresh state whose global "loaded"
    // is loaded.
    virtual void SetNextScript(const String& /*name*/, bool /*loaded*/) {}
    // The last script file the script manager ran without error.
    virtual String GetLastScriptName() { return String(); }

    // ---- agents
    // Appends every agent of the global agent list, in list order.
    virtual void CollectAgents(std::vector<SaveLoadAgent>& /*out*/) {}
    // Puts the agent info.mAgentName's root node at the stored local position, then
    // orientation, and re-attaches it when info.mbAttached and the named agent exists.
    // False, nothing changed, when the agent does not exist (yet).
    virtual bool ApplyAgentInfo(const SaveGame::AgentInfo& /*info*/) { return false; }

    // ---- event log: one frame at a time, every open matched by one EndEventFrame
    virtual void BeginEventFrame(const char* /*source*/, int /*line*/) {}
    virtual void AddSymbolItem(Symbol /*key*/, Symbol /*value*/, int /*severity*/) {}
    virtual void AddInt64Item(Symbol /*key*/, int64_t /*value*/, int /*severity*/) {}
    virtual void EndEventFrame() {}
    // The frame timer's total game time in seconds.
    virtual double GetGameTime() { return 0.0; }

    // Raises the renderer's count of frames not drawn to at least frames.
    virtual void RaiseRenderDelay(int /*frames*/) {}
    // Writes the preferences; false when nothing was written.
    virtual bool SavePrefs() { return false; }
};
