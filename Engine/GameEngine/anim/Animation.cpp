#include "anim/Animation.h"
#include "anim/ResourceStandIns.h"

// A stand-in holds no stored form of its own: a load of one fails instead of giving an
// empty object.
void Animation::BuildMetaClass(MetaClassDescription& d) {
    d.InstallOperation(MetaOperation_Serialize, &ResourceStandIn::RefuseSerialize);
}
