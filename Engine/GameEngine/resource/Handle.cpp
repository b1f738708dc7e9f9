#include "resource/Handle.h"

#include "core/CRC32.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceMetaOperations.h"
#include "resource/ResourceNameClass.h"

namespace {

constexpr const char* kEmptyHandleText = " (empty)";

HandleBase& AsHandle(void* obj) { return *static_cast<HandleBase*>(obj); }

// A typed reference whose name's own extension names another class is left empty, with
// one report naming the file that holds it.
bool RefusedAsTyped(Symbol name, MetaClassDescription* named, MetaClassDescription* elementClass,
                    const MetaStreamInterface& stream) {
    if (!named) return false;
    const Symbol holder = stream.GetAddressSymbol();
    ReportFailedLoad(name, "it is a " + named->GetTypeName() + ", asked for as a " + elementClass->GetTypeName() +
                               (holder.IsEmpty() ? String() : " by " + holder.DisplayText()) +
                               "; the reference is left empty");
    return true;
}

// Points a handle read from a stored form at its record. For a name the cache holds as another
// class the cache answers its shared empty record (and reports it): the reference is left
// empty instead, so it writes, and reads back, as the empty reference it is.
void SetReadHandle(HandleBase& handle, const ResourceAddress& address, MetaClassDescription* desc) {
    handle.SetObjectByAddress(address, desc);
    const ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    if (cache && handle.GetHandleObjectInfo() == cache->GetEmptyRecord()) handle.Clear();
}

// Writes the name (InCache records only) and, untyped, the class hash after it.
bool WriteHandle(HandleBase& handle, MetaStreamInterface& stream, bool withClass) {
    HandleObjectInfo* record = handle.GetHandleObjectInfo();
    Symbol name;
    if (record && record->HasFlags(HandleObjectInfo::InCache)) name = record->GetObjectName();
    bool ok = stream.SerializeSymbol(&name);
    if (withClass && !name.IsEmpty()) {
        uint64_t hash = record->GetObjectDescription() ? record->GetObjectDescription()->GetNameSymbol().GetCRC() : 0;
        ok = stream.Serialize8Bytes(&hash) && ok;
    }
    return ok;
}

// Reads a handle; elementClass null for the untyped form. An empty name leaves the
// handle as it was.
bool ReadHandle(HandleBase& handle, MetaStreamInterface& stream, MetaClassDescription* elementClass) {
    if (stream.GetStreamVersion() > 4) {
        Symbol name;
        if (!stream.SerializeSymbol(&name)) return false;
        if (name.IsEmpty()) return true;
        MetaClassDescription* desc = elementClass;
        if (elementClass) {
            if (RefusedAsTyped(name, ContradictingClass(name, elementClass), elementClass, stream)) return true;
        } else {
            uint64_t hash = 0;
            if (!stream.Serialize8Bytes(&hash)) return false;
            desc = MetaClassDescription::FindByHash(hash);
            // A stored class the name's own extension contradicts would make its cache
            // record of the wrong class for the rest of the run: the handle stays empty.
            if (MetaClassDescription* named = ContradictingClass(name, desc)) {
                ReportFailedLoad(name, "it is a " + named->GetTypeName() + ", stored as a " + desc->GetTypeName() +
                                           "; the reference is left empty");
                return true;
            }
        }
        SetReadHandle(handle, ResourceAddress(name, kAddressLocator), desc);
        return true;
    }
    String text;
    if (!stream.SerializeString(&text)) return false;
    if (text.empty()) return true;
    if (elementClass) {
        if (RefusedAsTyped(Symbol(text), ContradictingClass(text, elementClass), elementClass, stream)) return true;
        SetReadHandle(handle, ResourceAddress(Symbol(text), kAddressLocator), elementClass);
    }
    else SetReadHandle(handle, ResourceAddress(text), ClassOfResourceName(text));
    return true;
}

int SerializeUntyped(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* stream = static_cast<MetaStreamInterface*>(arg);
    if (!obj || !stream) return eMetaOp_Fail;
    // The stored forms answer 1 whatever they read: a bad name must not fail the owner.
    if (stream->IsWrite()) WriteHandle(AsHandle(obj), *stream, true);
    else ReadHandle(AsHandle(obj), *stream, nullptr);
    return eMetaOp_Succeed;
}

int ConvertFromUntyped(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    auto* args = static_cast<MetaConvertFromArgs*>(arg);
    if (!obj || !args) return eMetaOp_Fail;
    if (args->mpFromObjDescription && (args->mpFromObjDescription->mFlags & MetaFlag_HandleType) && args->mpFromObject) {
        AsHandle(obj).SetObjectInfo(static_cast<const HandleBase*>(args->mpFromObject)->GetHandleObjectInfo());
        return eMetaOp_Succeed;
    }
    return Meta::MetaOperation_ConvertFrom(obj, desc, member, arg);
}

int ObjectCrc(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* args = static_cast<MetaObjectCrcArgs*>(arg);
    if (!obj || !args) return eMetaOp_Fail;
    Symbol name = AsHandle(obj).GetObjectName();
    if (!AsHandle(obj).IsEmpty()) {
        uint64_t value = name.GetCRC();
        args->mCrc = CRC32_Compute(args->mCrc, &value, sizeof value);
    }
    return eMetaOp_Succeed;
}

int LoadDependants(void* obj, MetaClassDescription*, MetaMemberDescription*, void*) {
    HandleObjectInfo* record = obj ? AsHandle(obj).GetHandleObjectInfo() : nullptr;
    if (!record || !record->Load()) return eMetaOp_Fail;
    record->ModifyLockCount(1);
    void* object = AsHandle(obj).GetObject();
    int result = object ? Meta::PerformOperation(object, record->GetObjectDescription(), nullptr,
                                                 MetaOperation_LoadDependantResources, nullptr)
                        : eMetaOp_Fail;
    record->ModifyLockCount(-1);
    return result != eMetaOp_Fail ? eMetaOp_Succeed : eMetaOp_Fail;
}

int GetObjectNameOp(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    if (!AsHandle(obj).IsEmpty()) *static_cast<String*>(arg) = AsHandle(obj).GetObjectName().AsString();
    return eMetaOp_Succeed;
}

int Equivalence(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* args = static_cast<MetaEquivalenceArgs*>(arg);
    if (!obj || !args || !args->mpOther) return eMetaOp_Fail;
    args->mbEqual = AsHandle(obj).IsSameObject(*static_cast<const HandleBase*>(args->mpOther));
    return eMetaOp_Succeed;
}

int FromStringUntyped(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    return HandleMeta::FromStringTyped(obj, nullptr, arg);
}

int PreloadDependants(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    HandleObjectInfo* record = obj ? AsHandle(obj).GetHandleObjectInfo() : nullptr;
    if (!record) return eMetaOp_Fail;
    float deadline = arg ? *static_cast<const float*>(arg) : 0.0f;
    return record->Preload(deadline) ? eMetaOp_Succeed : eMetaOp_Fail;
}

int NameToString(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    *static_cast<String*>(arg) = AsHandle(obj).GetObjectName().AsString();
    return eMetaOp_Succeed;
}

// A HandleLock reads into a fresh handle and then moves its one lock there: a read that
// names the record already held (or no record) changes nothing, so the handle always
// holds exactly one lock.
int LockSerialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    auto* stream = static_cast<MetaStreamInterface*>(arg);
    if (!obj || !stream) return eMetaOp_Fail;
    if (stream->IsWrite()) return SerializeUntyped(obj, desc, member, arg);
    HandleBase read;
    SerializeUntyped(&read, desc, member, arg);
    if (!read.IsEmpty()) HandleMeta::RepointLocked(AsHandle(obj), read.GetHandleObjectInfo());
    return eMetaOp_Succeed;
}

// The smallest stored handle: an empty String in streams of version 4 or less.
constexpr uint32_t kMinStoredHandle = 4;

void InstallShared(MetaClassDescription& d) {
    d.InstallOperation(MetaOperation_ObjectCrc, &ObjectCrc);
    d.InstallOperation(MetaOperation_LoadDependantResources, &LoadDependants);
    d.InstallOperation(MetaOperation_GetObjectName, &GetObjectNameOp);
    d.InstallOperation(MetaOperation_Equivalence, &Equivalence);
    d.InstallOperation(MetaOperation_PreloadDependantResources, &PreloadDependants);
}

} // namespace

const HandleBase& HandleBase::EmptyHandle() {
    static const HandleBase sEmpty;
    return sEmpty;
}

void HandleBase::SetObjectInfo(HandleObjectInfo* info) {
    if (info) {
        info->ModifyRefCount(1);
        if (mbHoldsLock) info->ModifyLockCount(1);
    }
    HandleObjectInfo* old = mpHandleObjectInfo;
    mpHandleObjectInfo = info;
    if (old) {
        if (mbHoldsLock) old->ModifyLockCount(-1);
        old->ModifyRefCount(-1);
    }
}

void HandleBase::HoldLock() {
    if (mbHoldsLock) return;
    mbHoldsLock = true;
    if (mpHandleObjectInfo) mpHandleObjectInfo->ModifyLockCount(1);
}

void HandleBase::SetObjectByAddress(const ResourceAddress& address, MetaClassDescription* desc) {
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    if (!cache) {
        Clear();
        return;
    }
    AssignFromPtr(cache->FindOrCreateHandleObjectInfo(address, desc));
}

void HandleBase::Clear() {
    HandleObjectInfo* old = mpHandleObjectInfo;
    mpHandleObjectInfo = nullptr;
    if (old) {
        if (mbHoldsLock) old->ModifyLockCount(-1);
        old->ModifyRefCount(-1);
    }
}

Symbol HandleBase::GetObjectName() const { return mpHandleObjectInfo ? mpHandleObjectInfo->GetObjectName() : Symbol(); }

MetaClassDescription* HandleBase::GetObjectClass() const {
    return mpHandleObjectInfo ? mpHandleObjectInfo->GetObjectDescription() : nullptr;
}

bool HandleBase::IsLoaded() const {
    const HandleObjectInfo* r = mpHandleObjectInfo;
    return r && !r->HasFlags(HandleObjectInfo::LoadFailed) &&
           (r->HasFlags(HandleObjectInfo::Loaded) || !r->HasFlags(HandleObjectInfo::InCache));
}

bool HandleBase::IsResourceBacked() const {
    return mpHandleObjectInfo && mpHandleObjectInfo->HasFlags(HandleObjectInfo::InCache);
}

Ptr<ResourceConcreteLocation> HandleBase::GetLocation() const {
    return mpHandleObjectInfo ? mpHandleObjectInfo->GetLocation() : nullptr;
}

ResourceAddress HandleBase::GetAddress() const {
    return mpHandleObjectInfo ? mpHandleObjectInfo->GetAddress(false) : ResourceAddress();
}

bool HandleBase::IsSameObject(const HandleBase& other) const {
    const HandleObjectInfo* a = mpHandleObjectInfo;
    const HandleObjectInfo* b = other.mpHandleObjectInfo;
    if (!a || !b) return a == b;
    if (a->GetObject() && b->GetObject()) return a->GetObject() == b->GetObject();
    return a == b;
}

void* HandleBase::GetObject() const {
    HandleObjectInfo* r = mpHandleObjectInfo;
    if (!r) return nullptr;
    r->StampLastUse();
    if (r->GetObject()) return r->GetObject();
    if (r->GetObjectName().IsEmpty()) return nullptr;
    if (r->HasFlags(HandleObjectInfo::kMaskMustLoad)) r->Load();
    return r->GetObject();
}

void* HandleBase::GetObjectIfPresent() const {
    HandleObjectInfo* r = mpHandleObjectInfo;
    if (!r) return nullptr;
    if (!r->GetObject() && r->HasFlags(HandleObjectInfo::kMaskMustLoad) && !r->ResourceExists()) return nullptr;
    return GetObject();
}

bool HandleBase::Save() const { return mpHandleObjectInfo && mpHandleObjectInfo->Save(); }
bool HandleBase::Reload() const { return mpHandleObjectInfo && mpHandleObjectInfo->Reload(); }

void HandleBase::BuildMetaClass(MetaClassDescription& d) {
    d.InstallOperation(MetaOperation_Serialize, &SerializeUntyped);
    d.InstallOperation(MetaOperation_ConvertFrom, &ConvertFromUntyped);
    d.InstallOperation(MetaOperation_FromString, &FromStringUntyped);
    d.mMinStoredSize = kMinStoredHandle;
    InstallShared(d);
}

namespace HandleMeta {

void BuildTyped(MetaClassDescription& d, MetaClassGetter, MetaOperationFn serialize, MetaOperationFn convertFrom,
                MetaOperationFn fromString, MetaOperationFn createComputedValue) {
    d.AddMember("Baseclass_HandleBase", 0, &::GetMetaClassDescription<HandleBase>, MemberFlag_BaseClass);
    d.InstallOperation(MetaOperation_Serialize, serialize);
    d.InstallOperation(MetaOperation_ConvertFrom, convertFrom);
    d.InstallOperation(MetaOperation_FromString, fromString);
    d.InstallOperation(MetaOperation_CreateComputedValue, createComputedValue);
    d.mMinStoredSize = kMinStoredHandle;
    InstallShared(d);
}

void RepointLocked(HandleBase& handle, HandleObjectInfo* record) {
    HandleObjectInfo* old = handle.GetHandleObjectInfo();
    // The base moves a held lock with the pointer.
    if (old != record) handle.SetObjectInfo(record);
}

void BuildLock(MetaClassDescription& d, MetaOperationFn convertFrom, MetaOperationFn fromString) {
    d.InstallOperation(MetaOperation_Serialize, &LockSerialize);
    d.InstallOperation(MetaOperation_ObjectCrc, &ObjectCrc);
    d.InstallOperation(MetaOperation_ToString, &NameToString);
    d.InstallOperation(MetaOperation_FromString, fromString);
    d.InstallOperation(MetaOperation_Equivalence, &Equivalence);
    d.InstallOperation(MetaOperation_ConvertFrom, convertFrom);
    d.mMinStoredSize = kMinStoredHandle;
}

int LockConvertFrom(void* obj, MetaClassDescription* desc, MetaClassDescription* elementClass,
                    MetaClassDescription* handleClass, void* arg) {
    auto* args = static_cast<MetaConvertFromArgs*>(arg);
    if (!obj || !args) return eMetaOp_Fail;
    MetaClassDescription* from = args->mpFromObjDescription;
    if (from && args->mpFromObject) {
        if (from == ::GetMetaClassDescription<String>()) {
            HandleBase resolved; // holds the reference while this handle re-points
            resolved.SetObjectByAddress(ResourceAddress(*static_cast<const String*>(args->mpFromObject)), elementClass);
            RepointLocked(AsHandle(obj), resolved.GetHandleObjectInfo());
            return eMetaOp_Succeed;
        }
        // A Handle<T> or another HandleLock<T> of the same T.
        if (from == handleClass || from == desc) {
            RepointLocked(AsHandle(obj), static_cast<const HandleBase*>(args->mpFromObject)->GetHandleObjectInfo());
            return eMetaOp_Succeed;
        }
    }
    return Meta::MetaOperation_ConvertFrom(obj, desc, nullptr, arg);
}

int LockFromString(void* obj, MetaClassDescription* elementClass, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    HandleBase resolved;
    const int result = FromStringTyped(&resolved, elementClass, arg);
    if (result == eMetaOp_Succeed) RepointLocked(AsHandle(obj), resolved.GetHandleObjectInfo());
    return result;
}

int SerializeTyped(void* obj, MetaClassDescription* elementClass, void* arg) {
    auto* stream = static_cast<MetaStreamInterface*>(arg);
    if (!obj || !stream) return eMetaOp_Fail;
    if (stream->IsWrite()) WriteHandle(AsHandle(obj), *stream, false);
    else ReadHandle(AsHandle(obj), *stream, elementClass);
    return eMetaOp_Succeed;
}

int ConvertFromTyped(void* obj, MetaClassDescription* desc, MetaClassDescription* elementClass, void* arg) {
    auto* args = static_cast<MetaConvertFromArgs*>(arg);
    if (!obj || !args) return eMetaOp_Fail;
    MetaClassDescription* from = args->mpFromObjDescription;
    if (from && args->mpFromObject) {
        if (from == ::GetMetaClassDescription<String>()) {
            AsHandle(obj).SetObjectByAddress(ResourceAddress(*static_cast<const String*>(args->mpFromObject)),
                                             elementClass);
            return eMetaOp_Succeed;
        }
        if (from->mFlags & MetaFlag_HandleType) {
            Symbol name = static_cast<const HandleBase*>(args->mpFromObject)->GetObjectName();
            AsHandle(obj).SetObjectByAddress(ResourceAddress(name, kAddressLocator), elementClass);
            return eMetaOp_Succeed;
        }
    }
    return Meta::MetaOperation_ConvertFrom(obj, desc, nullptr, arg);
}

int FromStringTyped(void* obj, MetaClassDescription* elementClass, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    const String& text = *static_cast<const String*>(arg);
    if (text == kEmptyHandleText) {
        AsHandle(obj) = HandleBase::EmptyHandle();
        return eMetaOp_Succeed;
    }
    MetaClassDescription* desc = ClassOfResourceName(text);
    // A typed handle keeps its own class when the text names no known extension.
    if (!desc) desc = elementClass;
    AsHandle(obj).SetObjectByAddress(ResourceAddress(text), desc);
    return eMetaOp_Succeed;
}

} // namespace HandleMeta
