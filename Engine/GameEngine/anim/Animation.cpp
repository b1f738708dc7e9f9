#include "anim/Animation.h"
#include "anim/ResourceStandIns.h"
#include "resource/PropertyResourceFile.h"
#include "resource/PropertySet.h"
#include "resource/ResourceConcreteLocation.h"

// A stand-in holds no stored form of its own: a load of one fails instead of giving an
// empty object.
void Animation::BuildMetaClass(MetaClassDescription& d) {
    d.InstallOperation(MetaOperation_Serialize, &ResourceStandIn::RefuseSerialize);
}

bool Animation::RegisterModuleProperties(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet none;
    return MergeDefaultsIntoPropertyResource(location, "module_animation.prop", none);
}
