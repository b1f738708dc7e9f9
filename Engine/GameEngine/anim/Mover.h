#pragma once
// Mover: the record that moves an agent's node from the animations applied to it,
// attached to the agent's node under the empty name. This is the record and its reflected
// form; mixing and the per-frame step come with movement, which may move the record to its
// folder. Every constructed mover is appended to the global list of movers; destruction
// unlinks it.
//
// A copy takes the source's flags, agent, transforms and controllers (one more reference
// each) but fresh links: it is in no list.
//
// Description "Mover", flags 0, one member mpAgent (never stored). Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "anim/ControllerSet.h"
#include "core/IntrusiveList.h"
#include "core/Ptr.h"
#include "core/Transform.h"
#include "meta/MetaClass.h"

class Agent;

class Mover : public ListNode<Mover, 0> {
public:
    using List = IntrusiveList<Mover, 0>;
    enum Flag : uint32_t {
        eDisabled = 0x4, // the mover does not move the agent
    };

    Mover();
    Mover(const Mover& other);
    Mover& operator=(const Mover&) = delete;
    ~Mover();

    // The movers in order of construction.
    static List& GetList();

    // Binds the mover to agent; a mover already bound keeps its agent. The binding is
    // movement's: until movement lands, each call is also recorded in GetMoverCallLog.
    void SetAgent(Agent* agent);

    uint32_t mFlags = 0;
    Ptr<Agent> mpAgent; // not counted
    Transform mLastWritten; // what the mover last wrote into the node
    Transform mWorking;
    ControllerSet mControllers;

    GE_META_CLASS("Mover", 0);
};

// The mover calls recorded until movement lands, one line each ("Mover::SetAgent hero");
// the newest 4096 at most.
std::vector<std::string>& GetMoverCallLog();
