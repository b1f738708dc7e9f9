#pragma once
// ChoreInst: one playback of a chore. It ties the chore (its record locked while held) to
// the PlaybackController that times it, binds each chore agent to a scene agent through a
// ChoreAgentInst and owns those. Every instance is on one global list from construction
// until its controller completes; UpdateAll drives the agent instances of the instances
// whose controller is active.
//
// Chore::CreateInstance attaches the instance to its controller (object data under the
// empty name), so the controller's death deletes it. Description "ChoreInst": lifecycle
// only (not copyable). Main thread only.
#include <cstdint>
#include <vector>

#include "anim/ChoreDialogInstance.h"
#include "anim/PlaybackController.h"
#include "core/IntrusiveList.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "meta/Map.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"

class Agent;
class Chore;
class ChoreAgent;
class ChoreAgentInst;

class ChoreInst : public ListNode<ChoreInst, 0> {
public:
    using List = IntrusiveList<ChoreInst, 0>;

    // Joins the tail of the global list.
    ChoreInst();
    ChoreInst(const ChoreInst&) = delete;
    ChoreInst& operator=(const ChoreInst&) = delete;
    // Kills and collects a held controller, deletes the agent instances, leaves the global
    // list and lets the chore go.
    ~ChoreInst();

    // The chore played; its record stays locked while held.
    void SetChore(HandleObjectInfo* chore);
    Chore* GetChore() const;
    HandleObjectInfo* GetChoreRecord() const { return mhChore.GetHandleObjectInfo(); }
    // Holds controller and registers the completion callback on it.
    void SetController(PlaybackController* controller);
    PlaybackController* GetController() const { return mpController.get(); }
    // The dialog instance the chore plays for, handed to the agent instances made from here
    // on; empty outside dialogs.
    void SetDialogInstance(ChoreDialogInstance dialog) { mDialogInstance = dialog; }
    ChoreDialogInstance GetDialogInstance() const { return mDialogInstance; }

    // Binds every chore agent: remapped (keys with case), "" and "__skip" skipped, a name
    // holding ".scene" that names no unreferenced agent played by the first visible scene's
    // own agent; a missing agent is bound (with no agent) only with bindMissing or the
    // chore agent's flag 0x4. A bound agent's animation manager takes the instance's
    // animation under the controller.
    void BindAgents(const Map<String, String>* remap, bool bindMissing);
    // A new agent instance for choreAgent on agent (null: none), appended.
    ChoreAgentInst* AddAgentInst(ChoreAgent* choreAgent, Agent* agent);
    ChoreAgentInst* FindAgentInst(Agent* agent) const;
    // The first instance whose agent's name equals name byte for byte.
    ChoreAgentInst* FindAgentInstByName(const String& name) const;
    // The scene agent bound for a chore agent name, or the name itself.
    String GetRemappedAgentName(const String& name) const;
    const std::vector<ChoreAgentInst*>& GetAgentInsts() const { return mAgentInsts; }

    void OnControllerComplete(PlaybackController* controller);

    // The frame's step: every listed instance whose controller is active updates its agent
    // instances.
    static void UpdateAll();
    static List& GetList();

    GE_META_CLASS("ChoreInst", 0) { (void)d; }

private:
    void LeaveList();

    HandleLock<Chore> mhChore;
    Ptr<PlaybackController> mpController;
    Map<String, String> mAgentNameRemap;
    std::vector<ChoreAgentInst*> mAgentInsts;
    ChoreDialogInstance mDialogInstance;
    bool mbListed = false;
};
