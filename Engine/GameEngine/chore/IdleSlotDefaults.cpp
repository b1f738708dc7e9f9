#include "chore/IdleSlotDefaults.h"

#include "meta/Meta.h"

namespace {

int Succeed(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

} // namespace

int IdleTransitionSettings::Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* member,
                                      void* arg) {
    auto* settings = static_cast<IdleTransitionSettings*>(obj);
    if (!settings) return eMetaOp_Fail;
    settings->mTransitionStyleDummy = settings->mTransitionStyle;
    const int result = Meta::MetaOperation_Serialize(obj, desc, member, arg);
    settings->mTransitionStyle = settings->mTransitionStyleDummy;
    return result == eMetaOp_Fail ? eMetaOp_Fail : eMetaOp_Succeed;
}

int IdleTransitionSettings::ObjectCrc(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* settings = static_cast<IdleTransitionSettings*>(obj);
    if (!settings || !arg) return eMetaOp_Fail;
    Meta::PerformOperation(&settings->mTransitionStyle, GetMetaClassDescription<int32_t>(), nullptr,
                           MetaOperation_ObjectCrc, arg);
    Meta::PerformOperation(&settings->mTransitionTime, GetMetaClassDescription<float>(), nullptr,
                           MetaOperation_ObjectCrc, arg);
    return eMetaOp_Succeed;
}

void IdleTransitionSettings::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, IdleTransitionSettings, mTransitionTime, 0);
    GE_META_MEMBER(d, IdleTransitionSettings, mTransitionStyleDummy, 0);
    d.InstallOperation(MetaOperation_Op4, &Succeed);
    d.InstallOperation(MetaOperation_Op34, &Succeed);
    d.InstallOperation(MetaOperation_Serialize, &IdleTransitionSettings::Serialize);
    d.InstallOperation(MetaOperation_ObjectCrc, &IdleTransitionSettings::ObjectCrc);
}

void IdleSlotDefaults::SetInherit() {
    for (IdleTransitionSettings* t : {&mTransitionInDefault, &mTransitionDefault, &mTransitionOutDefault}) {
        t->mTransitionTime = -1.0f;
        t->mTransitionStyle = IdleTransitionSettings::eStyleInherit;
    }
    mBasePriority = -99999;
}

void IdleSlotDefaults::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, IdleSlotDefaults, mTransitionInDefault, 0);
    GE_META_MEMBER(d, IdleSlotDefaults, mTransitionDefault, 0);
    GE_META_MEMBER(d, IdleSlotDefaults, mTransitionOutDefault, 0);
    GE_META_MEMBER(d, IdleSlotDefaults, mBasePriority, 0);
    GE_META_MEMBER(d, IdleSlotDefaults, mSlotFriendlyName, 0);
    // Proxies of these values hold no lock: the records are plain values.
    d.InstallOperation(MetaOperation_ScriptLock, &Succeed);
    d.InstallOperation(MetaOperation_ScriptUnlock, &Succeed);
}

const char* IdleDefaultsKeyName(int kind) {
    static const char* const kNames[] = {
        "Idle Defaults: Background Slot", "Idle Defaults: Idle Slot 1", "Idle Defaults: Idle Slot 2",
        "Idle Defaults: Idle Slot 3",     "Idle Defaults: Idle Slot 4", "Idle Defaults: Idle Slot 5",
        "Idle Defaults: Idle Slot 6",     "Idle Defaults: Idle Slot 7", "Idle Defaults: Idle Slot 8",
        "Idle Defaults: Idle Slot 9",     "Idle Defaults: Idle Slot 10",
    };
    return kind >= 1 && kind <= 11 ? kNames[kind - 1] : "";
}
