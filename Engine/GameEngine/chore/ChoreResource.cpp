#include "chore/ChoreResource.h"

#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "resource/HandleObjectInfo.h"

template KeyframedValue<bool>* ChoreResource::GetControlKeyframedValue<bool>(Symbol, uint32_t) const;
template KeyframedValue<float>* ChoreResource::GetControlKeyframedValue<float>(Symbol, uint32_t) const;

namespace {
// Embedded objects being read on this thread, outermost first: a chore inside a chore
// inside ... reads by recursion, so the depth is bounded before the stack is.
thread_local int sChoreEmbeddedDepth = 0;

// A new resource's property set is marked as a resource's.
constexpr uint32_t kChoreResourcePropsFlag = 0x4;
} // namespace

ChoreResource::ChoreResource() { mResourceProperties.mPropertyFlags |= kChoreResourcePropsFlag; }

ChoreResource::~ChoreResource() { ReleaseObject(); }

float ChoreResource::GetStartTime() const {
    if (mBlocks.IsEmpty()) return 0.0f;
    const float start = mBlocks[0].mStartTime;
    return start > 0.0f ? start : 0.0f;
}

Ptr<AnimationValueInterfaceBase> ChoreResource::FindControlValue(Symbol name, uint32_t classNumber) const {
    return mControlAnimation.FindValue(name, nullptr, classNumber);
}

void ChoreResource::Preload(float offset) {
    if (!mbEnabled || mbEmbedded) return;
    if (HandleObjectInfo* record = mhObject.GetHandleObjectInfo()) record->Preload(GetStartTime() + offset);
}

void ChoreResource::LoadDependants() {
    if (!mbEnabled) return;
    void* object = mhObject.GetObject();
    HandleObjectInfo* record = mhObject.GetHandleObjectInfo();
    if (!object || !record) return;
    if (!record->HasFlags(HandleObjectInfo::Loaded)) record->Load();
    Meta::PerformOperation(object, record->GetObjectDescription(), nullptr, MetaOperation_LoadDependantResources,
                           nullptr);
}

void ChoreResource::ReleaseObject() {
    if (mbIsAgentResource) return;
    DropHandle();
}

void ChoreResource::DropHandle() {
    HandleObjectInfo* record = mhObject.GetHandleObjectInfo();
    if (!record) return;
    // An embedded object belongs to the resource that read it, as long as no other holds it.
    if (mbEmbedded && record->GetHandleCount() == 1) {
        if (void* object = record->GetObject()) {
            MetaClassDescription* desc = record->GetObjectDescription();
            record->SetObject(nullptr);
            if (desc) desc->DeleteObject(object);
        }
    }
    mhObject.Clear();
}

void ChoreResource::SetResource(Symbol name, MetaClassDescription* type) {
    if (!mbIsAgentResource) {
        if (mbEmbedded) {
            if (HandleObjectInfo* record = mhObject.GetHandleObjectInfo()) record->SetObjectName(name);
        } else {
            ReleaseObject();
            mhObject.SetObjectByAddress(ResourceAddress(name), type);
        }
    }
    mResName = name;
    if (void* object = mhObject.GetObject()) {
        MetaClassDescription* desc = mhObject.GetHandleObjectInfo()->GetObjectDescription();
        float length = 0.0f;
        Meta::PerformOperation(object, desc, nullptr, MetaOperation_GetLength, &length);
        mResLength = length;
        Meta::PerformOperation(nullptr, desc, nullptr, MetaOperation_SetupChoreResource, this);
        return;
    }
    if (mbIsAgentResource) return;
    mResLength = 0.0f;
    SetupChoreResourceDefault(nullptr, nullptr, nullptr, this);
}

int ChoreResource::SetupChoreResourceDefault(void*, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* resource = static_cast<ChoreResource*>(arg);
    if (!resource) return eMetaOp_Succeed;
    Animation& anim = resource->mControlAnimation;
    struct Curve {
        const char* name;
        uint32_t classNumber;
        float max;
    };
    const Curve curves[] = {{"time", 1, resource->mResLength}, {"contribution", 2, 1.0f}};
    for (const Curve& c : curves) {
        const Symbol name(c.name);
        if (anim.FindValue(name)) continue;
        Ptr<AnimationValueInterfaceBase> added = anim.AddKeyframedFloatValue(name, 0);
        if (!added) continue;
        auto* value = static_cast<KeyframedValue<float>*>(added.get());
        value->SetFlagsHighByte(c.classNumber);
        value->mMinVal = 0.0f;
        value->mMaxVal = c.max;
    }
    return eMetaOp_Succeed;
}

bool ChoreResource::SerializeEmbedded(MetaStreamInterface& s) {
    MetaClassDescription* symbolDesc = ::GetMetaClassDescription<Symbol>();
    if (s.IsWrite()) {
        HandleObjectInfo* record = mhObject.GetHandleObjectInfo();
        void* object = record->GetObject();
        MetaClassDescription* objectDesc = record->GetObjectDescription();
        MetaClassDescription::CastToConcrete(&object, &objectDesc);
        Symbol objectType(objectDesc->GetTypeName());
        Symbol handleType(record->GetObjectDescription()->GetTypeName());
        bool ok = Meta::PerformOperation(&objectType, symbolDesc, nullptr, ::MetaOperation_Serialize, &s) != eMetaOp_Fail;
        ok &= Meta::PerformOperation(&handleType, symbolDesc, nullptr, ::MetaOperation_Serialize, &s) != eMetaOp_Fail;
        return ok && Meta::PerformOperation(object, objectDesc, nullptr, ::MetaOperation_Serialize, &s) != eMetaOp_Fail;
    }
    Symbol names[2];
    for (Symbol& name : names) {
        if (mVersion != 0) {
            if (Meta::PerformOperation(&name, symbolDesc, nullptr, ::MetaOperation_Serialize, &s) == eMetaOp_Fail)
                return false;
        } else {
            String text;
            if (Meta::PerformOperation(&text, ::GetMetaClassDescription<String>(), nullptr, ::MetaOperation_Serialize,
                                       &s) == eMetaOp_Fail)
                return false;
            name = Symbol(text);
        }
    }
    MetaClassDescription* objectDesc = MetaClassDescription::FindBySymbol(names[0]);
    MetaClassDescription* handleDesc = MetaClassDescription::FindBySymbol(names[1]);
    if (!objectDesc || !handleDesc) return false;
    if (sChoreEmbeddedDepth >= kMaxEmbeddedDepth) return false;
    void* object = objectDesc->NewObject();
    if (!object) return false;
    ++sChoreEmbeddedDepth;
    const bool read = Meta::PerformOperation(object, objectDesc, nullptr, ::MetaOperation_Serialize, &s) != eMetaOp_Fail;
    --sChoreEmbeddedDepth;
    void* asHandleType = handleDesc == objectDesc ? object : objectDesc->CastToBase(object, handleDesc);
    HandleObjectInfo* record =
        read && asHandleType ? HandleObjectInfo::Create(ResourceAddress(mResName, kAddressCache), handleDesc, asHandleType)
                             : nullptr;
    if (!record) {
        objectDesc->DeleteObject(object);
        return false;
    }
    mhObject.SetObjectInfo(record);
    record->SetKeepLoaded(true);
    record->SetFlag(HandleObjectInfo::Loaded, true);
    return true;
}

int ChoreResource::MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* member,
                                           void* arg) {
    auto* res = static_cast<ChoreResource*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!res || !s) return eMetaOp_Fail;
    if (s->IsWrite()) {
        res->mVersion = 1;
        if (res->mbEmbedded) {
            HandleObjectInfo* record = res->mhObject.GetHandleObjectInfo();
            if (!record || !record->GetObject() || !record->GetObjectDescription()) res->mbEmbedded = false;
        }
    } else {
        // A record read again replaces what it held.
        res->ReleaseObject();
    }
    bool ok = Meta::MetaOperation_Serialize(obj, desc, member, arg) != eMetaOp_Fail;
    if (ok && res->mbEmbedded) ok = res->SerializeEmbedded(*s);
    // An agent's resource plays the agent's own object: one embedded here is not kept.
    if (s->IsRead() && res->mbIsAgentResource) res->DropHandle();
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

void ChoreResource::Block::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Block, mStartTime, 0);
    GE_META_MEMBER(d, Block, mEndTime, 0);
    GE_META_MEMBER(d, Block, mbLoopingBlock, 0);
    GE_META_MEMBER(d, Block, mScale, 0);
    GE_META_MEMBER(d, Block, mbSelected, MetaFlag_NotSerialized);
}

void ChoreResource::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, ChoreResource, mpChore, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, ChoreResource, mVersion, 0);
    GE_META_MEMBER(d, ChoreResource, mResName, 0);
    GE_META_MEMBER(d, ChoreResource, mResLength, 0);
    GE_META_MEMBER(d, ChoreResource, mPriority, 0);
    GE_META_MEMBER(d, ChoreResource, mFlags, 0);
    GE_META_MEMBER(d, ChoreResource, mResourceGroup, 0);
    GE_META_MEMBER(d, ChoreResource, mhObject, 0);
    GE_META_MEMBER(d, ChoreResource, mControlAnimation, 0);
    GE_META_MEMBER(d, ChoreResource, mBlocks, 0);
    GE_META_MEMBER(d, ChoreResource, mbNoPose, 0);
    GE_META_MEMBER(d, ChoreResource, mbEmbedded, 0);
    GE_META_MEMBER(d, ChoreResource, mbEnabled, 0);
    GE_META_MEMBER(d, ChoreResource, mbIsAgentResource, 0);
    GE_META_MEMBER(d, ChoreResource, mbViewGraphs, 0);
    GE_META_MEMBER(d, ChoreResource, mbViewEmptyGraphs, 0);
    GE_META_MEMBER(d, ChoreResource, mbViewProperties, 0);
    GE_META_MEMBER(d, ChoreResource, mbViewResourceGroups, 0);
    GE_META_MEMBER(d, ChoreResource, mResourceProperties, 0);
    GE_META_MEMBER(d, ChoreResource, mResourceGroupInclude, 0);
    GE_META_MEMBER(d, ChoreResource, mAAStatus, 0);
    d.InstallOperation(::MetaOperation_Serialize, &ChoreResource::MetaOperation_Serialize);
    // Every type without a set-up of its own gets the default curves.
    Meta::SetSetupChoreResourceDefault(&ChoreResource::SetupChoreResourceDefault);
    d.mMinStoredSize = Meta::GetMemberwiseMinStoredSize(&d);
}
