#pragma once
// What the navigation camera needs of the folders above anim and of the program: chores
// (the agents of a chore and the running instance of one of them), the animation manager's
// binding and immediate application, and the frame timer's mean (the mover's step goes
// through AgentMovers). The chores and app items fill it at start-up (SetNavCamServices);
// until then the default records every call in GetNavCamServiceLog and answers "nothing":
// a chore has no agents, no instance is made, the mean frame time is 1/30 s. The
// animation manager's two calls are recorded and made.
//
// A chore is passed as the object its handle yields (the chore type lives above anim and
// is only named here). Main thread only.
#include <string>
#include <vector>

#include "core/String.h"

class Agent;
class Animation;
class AnimationManager;
class Chore;
class ObjOwner;
class PlaybackController;

class NavCamServices {
public:
    virtual ~NavCamServices() = default;

    // Chore::GetNumAgents.
    virtual int ChoreGetNumAgents(Chore* chore);
    // Chore::FindAgentIndex: the index of the chore agent of that name, -1 when absent.
    virtual int ChoreFindAgentIndex(Chore* chore, const String& name);
    // Chore::GetAgent (index) and Chore::CreateAgentInstance for agent under controller; the
    // instance is attached to owner under the empty name (ObjOwner::AddObjData<ChoreAgentInst>).
    // Answers the instance's embedded animation, null when no instance was made.
    virtual Animation* AttachChoreAgentInstance(ObjOwner& owner, Chore* chore, int index, Agent* agent,
                                                PlaybackController* controller);
    // ObjOwner::RemoveObjData<ChoreAgentInst> (empty name): deletes owner's chore instance.
    virtual void RemoveChoreAgentInstance(ObjOwner& owner);

    // AnimationManager::ApplyAnimation (controller, animation, flags, 0, 0).
    virtual void ApplyAnimation(AnimationManager& manager, PlaybackController* controller, Animation* animation,
                                int flags);
    // AnimationManager::ApplyNow (bits).
    virtual void ApplyNow(AnimationManager& manager, int bits);

    // The frame timer's mean frame time over the last 64 frames, in seconds.
    virtual float GetAverageFrameTime();
};

// Installs services (null: the recording default). The caller keeps services alive.
void SetNavCamServices(NavCamServices* services);
NavCamServices& GetNavCamServices();

// The calls the recording default received, one line each ("AnimationManager::ApplyNow -1
// hero"); the newest 4096 at most.
std::vector<std::string>& GetNavCamServiceLog();
