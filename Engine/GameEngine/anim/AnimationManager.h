#pragma once
// AnimationManager: the record of every controller playing on one agent, attached to the
// agent's node under the empty name (ObjOwner::GetObjData<AnimationManager>). Every
// constructed manager is appended to the global list of managers, which the frame's
// animation step walks; destruction unlinks it. Binding animations to the agent comes with
// the animation code; this record holds the agent, the controllers and the switch.
//
// A copy has the source's agent, names, controllers (one more reference on each) and
// mbLogsEvents, but fresh links: it is in no list, so its death cannot unlink the source
// or damage the list.
//
// Description "AnimationManager", flags 0, members mpAgent (never stored), mpControllers,
// mbLogsEvents. Main thread only.
#include "anim/ControllerSet.h"
#include "core/IntrusiveList.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "meta/MetaClass.h"
#include "meta/Set.h"

class Agent;

class AnimationManager : public ListNode<AnimationManager, 0> {
public:
    using List = IntrusiveList<AnimationManager, 0>;

    AnimationManager();
    AnimationManager(const AnimationManager& other);
    AnimationManager& operator=(const AnimationManager&) = delete;
    ~AnimationManager();

    // The managers in order of construction.
    static List& GetList();

    Ptr<Agent> mpAgent; // not counted
    Set<String> mNames;
    ControllerSet mpControllers;
    bool mbLogsEvents = false;

    GE_META_CLASS("AnimationManager", 0);
};
