#pragma once
// Handles: how the engine refers to a named resource. HandleBase is one pointer to a
// cache record (HandleObjectInfo) and holds one reference on it; Handle<T> is the typed
// form; HandleLock<T> also holds one lock, so the cache never unloads the object. The
// lock is the base's to keep: every HandleBase path that changes or ends the pointer
// (assignment, SetObjectInfo, SetObjectByAddress, Clear, the cache's ReleaseHandle,
// destruction) moves or drops it, so a HandleLock used through its base stays right.
// Handles load their object on first access (Handle<T> only from a record of T's
// class), compare by identity of object or record, order by name and are stored by name.
// Every operation that takes a new record takes it before letting go of the old one, so
// assigning a handle to itself is safe. Main thread only.
#include <compare>
#include <cstdint>

#include "core/ComputedValueDerived.h"
#include "core/Ptr.h"
#include "core/Symbol.h"
#include "meta/MetaClass.h"
#include "resource/HandleObjectInfo.h"
#include "stream/ResourceAddress.h"

class HandleBase {
public:
    HandleBase() = default;
    // Points at info (may be null).
    explicit HandleBase(HandleObjectInfo* info) { SetObjectInfo(info); }
    HandleBase(const HandleBase& other) { SetObjectInfo(other.mpHandleObjectInfo); }
    // Takes other's reference; other is left empty.
    HandleBase(HandleBase&& other) noexcept : mpHandleObjectInfo(other.mpHandleObjectInfo) {
        other.mpHandleObjectInfo = nullptr;
    }
    HandleBase& operator=(const HandleBase& other) {
        SetObjectInfo(other.mpHandleObjectInfo);
        return *this;
    }
    ~HandleBase() { Clear(); }

    // The global empty handle.
    static const HandleBase& EmptyHandle();

    void SetObjectInfo(HandleObjectInfo* info);
    void SetHandleObjectInfo(HandleObjectInfo* info) { SetObjectInfo(info); }
    void AssignFromPtr(const Ptr<HandleObjectInfo>& info) { SetObjectInfo(info.get()); }
    // The record the cache finds or makes for address and class (the cache's shared
    // empty record for an empty name or a class clash); empty without a cache.
    void SetObjectByAddress(const ResourceAddress& address, MetaClassDescription* desc);
    void Clear();

    HandleObjectInfo* GetHandleObjectInfo() const { return mpHandleObjectInfo; }
    bool IsEmpty() const { return mpHandleObjectInfo == nullptr; }
    Symbol GetObjectName() const;
    MetaClassDescription* GetObjectClass() const;
    // Not LoadFailed and either Loaded or not a resource.
    bool IsLoaded() const;
    bool IsResourceBacked() const;
    Ptr<ResourceConcreteLocation> GetLocation() const;
    ResourceAddress GetAddress() const;
    // Both empty: true; one empty: false; both with objects: the same object; else the
    // same record.
    bool IsSameObject(const HandleBase& other) const;

    // The object, loading it first when needed; null for an empty handle, an unnamed
    // record without object, or after a failed load. Stamps the record's last use.
    void* GetObject() const;
    // GetObject for a file a game may leave out: when no location holds the resource it
    // is not loaded (so no failed load is recorded or reported) and the answer is null.
    void* GetObjectIfPresent() const;
    bool HasObject() const { return GetObject() != nullptr; }
    bool Save() const;
    bool Reload() const;

    // Order by name as an unsigned 64-bit number; empty counts as the empty Symbol.
    friend bool operator==(const HandleBase& a, const HandleBase& b) { return a.Key() == b.Key(); }
    friend auto operator<=>(const HandleBase& a, const HandleBase& b) { return a.Key() <=> b.Key(); }
    friend bool operator==(const HandleBase& a, Symbol b) { return a.Key() == b.GetCRC(); }
    friend auto operator<=>(const HandleBase& a, Symbol b) { return a.Key() <=> b.GetCRC(); }

    GE_META_CLASS("HandleBase", MetaFlag_HandleType | MetaFlag_ValueType);

protected:
    uint64_t Key() const { return GetObjectName().GetCRC(); }
    // From now on this handle also holds one lock on its record (HandleLock's).
    void HoldLock();

    HandleObjectInfo* mpHandleObjectInfo = nullptr;

private:
    // Set for the lifetime of a HandleLock; copies into other handles do not take it.
    bool mbHoldsLock = false;
};

// Shared bodies of Handle<T>'s and HandleLock<T>'s meta operations; elementClass is T's
// description.
namespace HandleMeta {
void BuildTyped(MetaClassDescription& d, MetaClassGetter elementClass, MetaOperationFn serialize,
                MetaOperationFn convertFrom, MetaOperationFn fromString, MetaOperationFn createComputedValue);
int SerializeTyped(void* obj, MetaClassDescription* elementClass, void* arg);
int ConvertFromTyped(void* obj, MetaClassDescription* desc, MetaClassDescription* elementClass, void* arg);
int FromStringTyped(void* obj, MetaClassDescription* elementClass, void* arg);

// HandleLock<T>: flag 0x4, no members; Serialize (the untyped stored form: name, then the
// class hash when the name is not empty; reading keeps exactly one lock on the record it
// ends up holding), ObjectCrc, ToString (the name Symbol as text), FromString, Equivalence
// and ConvertFrom (from a String or a Handle<T> / HandleLock<T>: one lock less on the old
// record, one more on the new, nothing when both are the same record).
void BuildLock(MetaClassDescription& d, MetaOperationFn convertFrom, MetaOperationFn fromString);
int LockConvertFrom(void* obj, MetaClassDescription* desc, MetaClassDescription* elementClass,
                    MetaClassDescription* handleClass, void* arg);
int LockFromString(void* obj, MetaClassDescription* elementClass, void* arg);
// Points a lock-holding handle at record: nothing when it holds it already; else one lock
// less on the old record, the new reference, one lock more on the new record.
void RepointLocked(HandleBase& handle, HandleObjectInfo* record);
} // namespace HandleMeta

template <class T> class Handle : public HandleBase {
public:
    Handle() = default;
    explicit Handle(HandleObjectInfo* info) : HandleBase(info) {}
    // The record for address with T's class.
    explicit Handle(const ResourceAddress& address) { SetObject(address); }
    Handle(const Handle&) = default;
    Handle(Handle&&) noexcept = default;
    Handle& operator=(const Handle&) = default;

    void SetObject(const ResourceAddress& address) { SetObjectByAddress(address, ::GetMetaClassDescription<T>()); }
    // The typed accesses give the object only when the record is of T's class: a handle
    // may point at another class's record (an untyped conversion, a script's proxy), and
    // that object is no T. Such a record is not loaded through this handle.
    T* GetObject() const { return HoldsT() ? static_cast<T*>(HandleBase::GetObject()) : nullptr; }
    T* GetObjectIfPresent() const { return HoldsT() ? static_cast<T*>(HandleBase::GetObjectIfPresent()) : nullptr; }
    T* operator->() const { return GetObject(); }
    bool HasObject() const { return GetObject() != nullptr; }

private:
    // A record's description is its object's exact class, and a class has one description
    // at one address: one pointer compare, checked at every access (a record without an
    // object may change class).
    bool HoldsT() const {
        return mpHandleObjectInfo && mpHandleObjectInfo->GetObjectDescription() == ::GetMetaClassDescription<T>();
    }
};

// A handle that also keeps its record locked while it points at it (the base keeps the
// lock right on every path, also when the lock is used as a HandleBase).
template <class T> class HandleLock : public Handle<T> {
public:
    HandleLock() { this->HoldLock(); }
    explicit HandleLock(HandleObjectInfo* info) : Handle<T>(info) { this->HoldLock(); }
    explicit HandleLock(const Handle<T>& handle) : Handle<T>(handle) { this->HoldLock(); }
    HandleLock(const HandleLock& other) : Handle<T>(other) { this->HoldLock(); }
    HandleLock& operator=(const HandleBase& other) {
        HandleBase::operator=(other);
        return *this;
    }
    HandleLock& operator=(const HandleLock& other) { return *this = static_cast<const HandleBase&>(other); }
};

// A computed handle value always becomes the target: a handle has no partial state, and
// the mixer already picked the handle that should show.
template <class T> struct ComputedValueBlend<Handle<T>> {
    static float Contribution(const ComputedValue<Handle<T>>& r) { return ComputedValueAnyContribution(r); }
    static void Apply(Handle<T>& target, const ComputedValue<Handle<T>>& r, float) { target = r.mValue; }
};

namespace HandleMeta {
template <class T> int Serialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    return SerializeTyped(obj, ::GetMetaClassDescription<T>(), arg);
}
template <class T> int ConvertFrom(void* obj, MetaClassDescription* desc, MetaMemberDescription*, void* arg) {
    return ConvertFromTyped(obj, desc, ::GetMetaClassDescription<T>(), arg);
}
template <class T> int FromString(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    return FromStringTyped(obj, ::GetMetaClassDescription<T>(), arg);
}
// Operation 48: two empty handles, 0 and 1.0 (ComputedValueDerived<Handle<T>>), in the
// caller's buffer when it is large enough, else in a "ComputedValueDerived" pool block; a
// failed allocation leaves the out pointer null and still answers 1.
template <class T> int CreateComputedValue(void*, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* args = static_cast<MetaCreateComputedValueArgs*>(arg);
    if (!args) return eMetaOp_Fail;
    args->mpValue = ComputedValueDerived<Handle<T>>::Create(static_cast<const Handle<T>*>(args->mpInitial),
                                                            args->mpBuffer, args->mBufferSize);
    return eMetaOp_Succeed;
}
template <class T> int LockConvertFrom(void* obj, MetaClassDescription* desc, MetaMemberDescription*, void* arg) {
    return LockConvertFrom(obj, desc, ::GetMetaClassDescription<T>(), ::GetMetaClassDescription<Handle<T>>(), arg);
}
template <class T> int LockFromString(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    return LockFromString(obj, ::GetMetaClassDescription<T>(), arg);
}
} // namespace HandleMeta

template <class T> struct MetaClassTraits<Handle<T>> {
    static String Name() { return "Handle<" + ::GetMetaClassDescription<T>()->GetTypeName() + ">"; }
    static constexpr uint32_t kFlags = MetaFlag_HandleType | MetaFlag_ValueType;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d) {
        HandleMeta::BuildTyped(d, &::GetMetaClassDescription<T>, &HandleMeta::Serialize<T>,
                               &HandleMeta::ConvertFrom<T>, &HandleMeta::FromString<T>,
                               &HandleMeta::CreateComputedValue<T>);
    }
};

template <class T> struct MetaClassTraits<HandleLock<T>> {
    static String Name() { return "HandleLock<" + ::GetMetaClassDescription<T>()->GetTypeName() + ">"; }
    static constexpr uint32_t kFlags = MetaFlag_ValueType;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d) {
        HandleMeta::BuildLock(d, &HandleMeta::LockConvertFrom<T>, &HandleMeta::LockFromString<T>);
    }
};
