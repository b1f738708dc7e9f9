#pragma once
// What the navigation camera needs of chores: the agents of a chore and an agent instance
// of one of them attached to the camera (its animation plays the camera's chore). The
// program's navigation-camera services derive from it. Main thread only.
#include "anim/NavCamServices.h"

class ChoreNavCamServices : public NavCamServices {
public:
    int ChoreGetNumAgents(Chore* chore) override;
    int ChoreFindAgentIndex(Chore* chore, const String& name) override;
    // A new agent instance of the chore agent at index on agent, its resources given
    // controllers under controller, attached to owner under the empty name; null for an
    // index outside the chore's agents.
    Animation* AttachChoreAgentInstance(ObjOwner& owner, Chore* chore, int index, Agent* agent,
                                        PlaybackController* controller) override;
    void RemoveChoreAgentInstance(ObjOwner& owner) override;
};
