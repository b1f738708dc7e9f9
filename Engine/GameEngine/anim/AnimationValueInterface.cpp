#include "anim/AnimationValueInterface.h"

#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"

void AnimationValueInterfaceBase::CollectNames(Set<Symbol>& names) {
    if (!HasFlags(eValueHomogenous)) names.insert(mName);
}

int AnimationValueInterfaceBase::Serialize(MetaStreamInterface* stream, uint16_t) {
    return Meta::PerformOperation(GetObjectPtr(), GetMetaClassDescription(), nullptr, MetaOperation_Serialize,
                                  stream);
}

MetaClassDescription* AnimationValueInterfaceBase::GetMetaClassDescription() {
    return ::GetMetaClassDescription<AnimationValueInterfaceBase>();
}

void AnimationValueInterfaceBase::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, AnimationValueInterfaceBase, mName, 0);
    GE_META_MEMBER_AS(d, AnimationValueInterfaceBase, mFlags, int32_t, 0);
}
