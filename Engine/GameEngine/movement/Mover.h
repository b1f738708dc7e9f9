#pragma once
// Mover: the record that moves an agent's node from the animations applied to it,
// attached to the agent's node under the empty name. It collects the two node values of
// those animations in three Transform mixers: "absoluteNode" values (the place the agent
// should take) in the absolute mixer, or in the additive mixer when the value carries
// eValueTransientProperty (0x100000, the mover's additive bit); "relativeNode" values
// (root motion: a velocity in the agent's own frame) in the relative mixer, which skips
// paused controllers. Mover.cpp keeps the bookkeeping of controllers and values,
// MoverMotion.cpp the per-frame step (Update, UpdateAll). Code below movement reaches a
// mover through AgentMovers (anim/AgentMovers.h). Every constructed mover is appended to
// the global list of movers; destruction unlinks it.
//
// A copy takes the source's flags, agent, transforms and controllers (one more reference
// each) but fresh links, no mixers and no kill callbacks: it is in no list.
//
// Description "Mover", flags 0, one member mpAgent (never stored). Main thread only.
#include <cstdint>

#include "anim/ControllerSet.h"
#include "core/IntrusiveList.h"
#include "core/Ptr.h"
#include "core/Transform.h"
#include "meta/MetaClass.h"

class Agent;
class AnimationMixerBase;
class AnimationValueInterfaceBase;
class PlaybackController;

class Mover : public ListNode<Mover, 0> {
public:
    using List = IntrusiveList<Mover, 0>;
    enum Flag : uint32_t {
        eDisabled = 0x4, // the mover does not move the agent
    };
    // The value flag that sends an "absoluteNode" value to the additive mixer.
    static constexpr uint32_t kAdditiveValueFlag = 0x100000;

    Mover();
    Mover(const Mover& other);
    Mover& operator=(const Mover&) = delete;
    // Drops every controller as OnControllerKilled does, then the mixers.
    ~Mover();

    // The movers in order of construction.
    static List& GetList();

    // Binds the mover to agent; a mover already bound keeps its agent.
    void SetAgent(Agent* agent);
    // Joins the set and puts one kill callback on controller; nothing when already in it.
    void AddController(PlaybackController* controller);
    // Takes a "absoluteNode" or "relativeNode" value of type Transform into its mixer (made
    // on first need); any other value is left alone. Always true.
    bool AddValue(PlaybackController* controller, AnimationValueInterfaceBase* value);
    // Every mixer lets controller's values go, the kill callback comes off and controller
    // leaves the set.
    void OnControllerKilled(PlaybackController* controller);

    // ---- the per-frame step (MoverMotion.cpp)
    // One frame of movement for a frame's game step. A disabled mover, or one whose agent's
    // scene or the global time scale is 0, does nothing. A step of 0 (a mover brought up to
    // date within the frame) adds no root motion but still takes over outside moves and
    // writes the absolute and additive values.
    void Update(float step);
    // Update on every mover, from the oldest, with the frame's game step.
    static void UpdateAll();

    uint32_t mFlags = 0;
    Ptr<Agent> mpAgent; // not counted
    Transform mLastWritten; // what the mover last wrote into the node
    Transform mWorking;
    AnimationMixerBase* mpAbsoluteMixer = nullptr; // owned
    AnimationMixerBase* mpAdditiveMixer = nullptr; // owned
    AnimationMixerBase* mpRelativeMixer = nullptr; // owned
    ControllerSet mControllers;

    GE_META_CLASS("Mover", 0);
};
