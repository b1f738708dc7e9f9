#include "app/Rollover.h"

#include "scene/Agent.h"
#include "scene/Node.h"
#include "resource/PropertySet.h"

void Rollover::BuildMetaClass(MetaClassDescription&) {}

Rollover* Rollover::Get(Agent* agent, bool create) {
    if (!agent || !agent->mpNode) return nullptr;
    return agent->mpNode->GetObjData<Rollover>(Symbol(), create);
}
