#pragma once
// What anim needs of the agents' movers, which movement owns: the animation manager binds an
// agent's mover to a controller and hands it the node values, the navigation camera makes one
// and brings it up to date within the frame, and the Agents script family switches it. Every
// call names the agent; the mover is the one on its root node under the empty name.
//
// The base answers as a program without movement: no mover is made or found and every call
// does nothing. Movement derives from it; the program installs that object at start-up (tests
// install recording ones). Main thread only.

class Agent;
class AnimationValueInterfaceBase;
class PlaybackController;

class AgentMovers {
public:
    virtual ~AgentMovers() = default;

    // Makes the agent's mover when it has none. False when it has none afterwards (no root
    // node).
    virtual bool Make(Agent& /*agent*/) { return false; }
    // The agent's mover, made when missing, is bound to agent (replacing any other agent) and
    // holds controller for the values AddValue gives it. False when there is no mover.
    virtual bool Bind(Agent& /*agent*/, PlaybackController& /*controller*/) { return false; }
    // Hands a node value of controller to the agent's mover; values it does not move by are
    // left alone.
    virtual void AddValue(Agent& /*agent*/, PlaybackController& /*controller*/,
                          AnimationValueInterfaceBase& /*value*/) {}
    // One step of the agent's mover, when it has one (none is made). A step of 0 brings the
    // node up to date within the frame and adds no root motion, however often it runs.
    virtual void Update(Agent& /*agent*/, float /*step*/) {}
    // Makes the agent's mover when missing, binds it to agent unless it is bound already,
    // and switches it on or off (its other flags stay).
    virtual void Enable(Agent& /*agent*/, bool /*enable*/) {}
};

// Installs movers (null: the base again). The caller keeps movers alive.
void SetAgentMovers(AgentMovers* movers);
AgentMovers& GetAgentMovers();
