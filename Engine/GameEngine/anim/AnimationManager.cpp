#include "anim/AnimationManager.h"

#include "meta/IntrinsicTypes.h"
#include "meta/PtrBase.h"
#include "scene/Agent.h"

AnimationManager::AnimationManager() { GetList().PushBack(this); }

// The links stay fresh (ListNode's copy): only construction joins the list.
AnimationManager::AnimationManager(const AnimationManager& o)
    : ListNode(o), mpAgent(o.mpAgent), mNames(o.mNames), mpControllers(o.mpControllers), mbLogsEvents(o.mbLogsEvents) {}

AnimationManager::~AnimationManager() {
    List& list = GetList();
    if (list.IsLinked(this)) list.Remove(this);
}

AnimationManager::List& AnimationManager::GetList() {
    static List list;
    return list;
}

void AnimationManager::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER_AS(d, AnimationManager, mpAgent, Ptr<PtrBase>, 0);
    GE_META_MEMBER(d, AnimationManager, mpControllers, 0);
    GE_META_MEMBER(d, AnimationManager, mbLogsEvents, 0);
}
