#include "chore/ChoreWalkAnimator.h"

#include "chore/Chore.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "movement/WalkAnimatorBehaviour.h"
#include "scene/Agent.h"

Animation* PlayChoreInWalkSlot(Chore* c, PlaybackController* controller, int32_t priority, Agent* agent) {
    if (!c || !controller || !agent) return nullptr;
    Map<String, String> remap;
    remap[String("default")] = agent->mName;
    ChoreInst* inst = c->CreateInstance(priority, &remap, controller, false);
    if (!inst) return nullptr;
    ChoreAgentInst* agentInst = inst->FindAgentInstByName(agent->mName);
    return agentInst ? &agentInst->GetAnimation() : nullptr;
}

void InstallChoreWalkAnimatorPlayer() { SetWalkAnimatorChorePlayer(&PlayChoreInWalkSlot); }
