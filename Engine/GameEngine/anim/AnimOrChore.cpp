#include "anim/AnimOrChore.h"

#include "core/EngineConsole.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaOperation.h"

namespace {

AnimOrChore::ChoreLengthHook sChoreLength = nullptr;

void LockRecord(const HandleBase& h, int32_t delta) {
    if (HandleObjectInfo* record = h.GetHandleObjectInfo()) record->ModifyLockCount(delta);
}

} // namespace

AnimOrChore& AnimOrChore::operator=(const AnimOrChore& other) {
    if (this == &other) return *this;
    // The locks stay this value's own: released on the old records, taken on the new.
    const bool relock = mbLocked;
    Unlock();
    mhAnim = other.mhAnim;
    mhChore = other.mhChore;
    if (relock) Lock();
    return *this;
}

AnimOrChore::~AnimOrChore() { Unlock(); }

void AnimOrChore::LockRecords(int32_t delta) const {
    LockRecord(mhAnim, delta);
    LockRecord(mhChore, delta);
}

void AnimOrChore::Unlock() {
    if (!mbLocked) return;
    LockRecords(-1);
    mbLocked = false;
}

void AnimOrChore::Clear() {
    Unlock();
    mhAnim.Clear();
    mhChore.Clear();
}

void AnimOrChore::Lock() {
    if (mbLocked) return;
    LockRecords(+1);
    mbLocked = true;
}

void AnimOrChore::SetAnimation(HandleObjectInfo* record) {
    mhChore.Clear();
    mhAnim.SetObjectInfo(record);
}

void AnimOrChore::SetChore(HandleObjectInfo* record) {
    mhAnim.Clear();
    mhChore.SetObjectInfo(record);
}

void AnimOrChore::SetFromAddress(const ResourceAddress& address, MetaClassDescription* desc) {
    Clear();
    if (!desc) return;
    if (desc == ::GetMetaClassDescription<Chore>()) mhChore.SetObjectByAddress(address, desc);
    else if (desc == ::GetMetaClassDescription<Animation>()) mhAnim.SetObjectByAddress(address, desc);
}

void AnimOrChore::SetFromString(const String& text) {
    const ResourceAddress address(text);
    const String extension = text.GetExtension();
    SetFromAddress(ResourceAddress(address.GetResourceName()), MetaClassDescription::FindByExtension(extension));
}

Symbol AnimOrChore::GetName() const {
    if (!mhAnim.IsEmpty()) return mhAnim.GetObjectName();
    if (!mhChore.IsEmpty()) return mhChore.GetObjectName();
    return Symbol();
}

ResourceAddress AnimOrChore::GetAddress() const {
    if (!mhAnim.GetObjectName().IsEmpty()) return mhAnim.GetAddress();
    if (!mhChore.GetObjectName().IsEmpty()) return mhChore.GetAddress();
    return ResourceAddress();
}

void* AnimOrChore::GetObject() const {
    if (void* anim = mhAnim.GetObject()) return anim;
    return mhChore.GetObject();
}

HandleBase AnimOrChore::GetHandle() const {
    if (mhAnim.GetObject()) return mhAnim;
    if (mhChore.GetObject()) return mhChore;
    return HandleBase();
}

MetaClassDescription* AnimOrChore::GetHeldType() const {
    return mhAnim.GetObject() ? ::GetMetaClassDescription<Animation>() : ::GetMetaClassDescription<Chore>();
}

float AnimOrChore::GetLength() const {
    if (const Animation* anim = mhAnim.GetObject()) return anim->mLength;
    if (Chore* chore = mhChore.GetObject()) return sChoreLength ? sChoreLength(chore) : 0.0f;
    return 0.0f;
}

bool AnimOrChore::IsAnimationUsable() const {
    HandleObjectInfo* record = mhAnim.GetHandleObjectInfo();
    if (!record) return false;
    if (record->GetObject()) return true;
    if (record->HasFlags(HandleObjectInfo::Loaded | HandleObjectInfo::Unloaded | HandleObjectInfo::Preloading))
        return true;
    return !record->HasFlags(HandleObjectInfo::LoadFailed) && record->ResourceExists();
}

bool AnimOrChore::Preload(float priority) const {
    HandleObjectInfo* record =
        IsAnimationUsable() ? mhAnim.GetHandleObjectInfo() : mhChore.GetHandleObjectInfo();
    return record && record->Preload(priority);
}

void AnimOrChore::SetChoreLengthHook(ChoreLengthHook hook) { sChoreLength = hook; }

// ---- reflection

namespace {

AnimOrChore& Value(void* obj) { return *static_cast<AnimOrChore*>(obj); }

int ConvertFrom(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    auto* args = static_cast<MetaConvertFromArgs*>(arg);
    if (!obj || !args) return eMetaOp_Fail;
    if (args->mpFromObject) {
        const auto* from = static_cast<const HandleBase*>(args->mpFromObject);
        if (args->mpFromObjDescription == ::GetMetaClassDescription<Handle<Animation>>()) {
            Value(obj).SetAnimation(from->GetHandleObjectInfo());
            return eMetaOp_Succeed;
        }
        if (args->mpFromObjDescription == ::GetMetaClassDescription<Handle<AnimOrChore::Chore>>()) {
            Value(obj).SetChore(from->GetHandleObjectInfo());
            return eMetaOp_Succeed;
        }
    }
    return Meta::MetaOperation_ConvertFrom(obj, desc, member, arg);
}

int ToString(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    const Symbol name = Value(obj).GetName();
    *static_cast<String*>(arg) = name.IsEmpty() ? String() : name.DisplayText();
    return eMetaOp_Succeed;
}

int FromString(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    Value(obj).SetFromString(*static_cast<const String*>(arg));
    return eMetaOp_Succeed;
}

int Equivalence(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* eq = static_cast<MetaEquivalenceArgs*>(arg);
    if (!obj || !eq || !eq->mpOther) return eMetaOp_Fail;
    eq->mbEqual = Value(obj) == *static_cast<const AnimOrChore*>(eq->mpOther);
    return eMetaOp_Succeed;
}

int LoadDependants(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj) return eMetaOp_Fail;
    AnimOrChore& v = Value(obj);
    HandleBase* h = !v.mhAnim.GetObjectName().IsEmpty()    ? static_cast<HandleBase*>(&v.mhAnim)
                    : !v.mhChore.GetObjectName().IsEmpty() ? static_cast<HandleBase*>(&v.mhChore)
                                                           : nullptr;
    if (!h) return eMetaOp_Succeed;
    const int result = Meta::PerformOperation(h, ::GetMetaClassDescription<HandleBase>(), nullptr,
                                              MetaOperation_LoadDependantResources, arg);
    if (result == eMetaOp_Fail) {
        const Symbol name = h->GetObjectName();
        ConsolePrintf("\"%s\": Failed to load all dependant resources.\n", name.DisplayText().c_str());
    }
    return result;
}

// The user data is the priority (a float), as for every preload of dependants.
int PreloadDependants(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj) return eMetaOp_Fail;
    const float priority = arg ? *static_cast<const float*>(arg) : 0.0f;
    return Value(obj).Preload(priority) ? eMetaOp_Succeed : eMetaOp_Fail;
}

} // namespace

void AnimOrChore::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, AnimOrChore, mhAnim, 0);
    GE_META_MEMBER(d, AnimOrChore, mhChore, 0);
    d.InstallOperation(MetaOperation_ConvertFrom, &ConvertFrom);
    d.InstallOperation(MetaOperation_ToString, &ToString);
    d.InstallOperation(MetaOperation_FromString, &FromString);
    d.InstallOperation(MetaOperation_Equivalence, &Equivalence);
    d.InstallOperation(MetaOperation_LoadDependantResources, &LoadDependants);
    d.InstallOperation(MetaOperation_PreloadDependantResources, &PreloadDependants);
}
