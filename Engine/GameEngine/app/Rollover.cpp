#include "app/Rollover.h"

#include "app/Agent.h"
#include "meta/ObjOwner.h"
#include "resource/PropertySet.h"

void Rollover::BuildMetaClass(MetaClassDescription&) {}

Rollover* Rollover::Get(Agent* agent, bool create) {
    if (!agent || !agent->mpNode) return nullptr;
    return agent->mpNode->GetObjData<Rollover>(Symbol(), create);
}
