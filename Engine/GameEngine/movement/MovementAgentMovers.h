#pragma once
// The agents' movers as anim reaches them (anim/AgentMovers.h): the Mover on the agent's
// root node under the empty name. Installed by the program at start-up. Main thread only.
#include "anim/AgentMovers.h"

class Mover;

class MovementAgentMovers final : public AgentMovers {
public:
    bool Make(Agent& agent) override;
    bool Bind(Agent& agent, PlaybackController& controller) override;
    void AddValue(Agent& agent, PlaybackController& controller, AnimationValueInterfaceBase& value) override;
    void Update(Agent& agent, float step) override;
    void Enable(Agent& agent, bool enable) override;

    // The agent's mover, made when missing and make is set; null without a root node.
    static Mover* Of(Agent& agent, bool make);
};
