#include "scene/SkeletonInstance.h"

#include "meta/PtrBase.h"
#include "meta/Set.h"
#include "resource/HandleObjectInfo.h"
#include "scene/Agent.h"

namespace {

int PreloadSkeleton(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* instance = static_cast<SkeletonInstance*>(obj);
    if (!instance) return eMetaOp_Fail;
    if (HandleObjectInfo* record = instance->mhSkeleton.GetHandleObjectInfo())
        record->Preload(arg ? *static_cast<const float*>(arg) : 0.0f);
    return eMetaOp_Succeed;
}

int CollectSkeletonRecord(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* instance = static_cast<SkeletonInstance*>(obj);
    if (!instance || !arg) return eMetaOp_Fail;
    if (HandleObjectInfo* record = instance->mhSkeleton.GetHandleObjectInfo())
        static_cast<Set<HandleObjectInfo*>*>(arg)->insert(record);
    return eMetaOp_Succeed;
}

} // namespace

SkeletonInstance::SkeletonInstance(const SkeletonInstance& o)
    : WeakPointerID(o), mpAgent(o.mpAgent), mpRootNode(o.mpRootNode), mhSkeleton(o.mhSkeleton), mNodes(o.mNodes),
      mbIKPending(o.mbIKPending), mLastUpdateFrame(o.mLastUpdateFrame) {}

SkeletonInstance::~SkeletonInstance() {
    delete mpOwnedPose;
    mpOwnedPose = nullptr;
    if (Agent* agent = mpAgent.get()) {
        Handle<PropertySet> props;
        if (PropertySet* set = agent->GetProperties(props).GetObjectIfPresent()) set->RemoveAllCallbacks(this);
    }
}

void SkeletonInstance::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER_AS(d, SkeletonInstance, mpAgent, Ptr<PtrBase>, 0);
    GE_META_MEMBER(d, SkeletonInstance, mhSkeleton, 0);
    GE_META_MEMBER(d, SkeletonInstance, mNodes, 0);
    d.InstallOperation(MetaOperation_PreloadDependantResources, &PreloadSkeleton);
    d.InstallOperation(MetaOperation_CollectHandleObjectInfos, &CollectSkeletonRecord);
}
