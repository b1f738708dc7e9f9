#pragma once
// Handles: how the engine refers to a named resource. HandleBase is one pointer to a
// cache record (HandleObjectInfo) and holds one reference on it; Handle<T> is the typed
// form; HandleLock<T> also holds one lock, so the cache never unloads the object.
// Handles load their object on first access, compare by identity of object or record,
// order by name and are stored by name. Every operation that takes a new record takes
// it before letting go of the old one, so assigning a handle to itself is safe. Main
// thread only.
#include <compare>
#include <cstdint>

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

    HandleObjectInfo* mpHandleObjectInfo = nullptr;
};

// Shared bodies of Handle<T>'s meta operations; elementClass is T's description.
namespace HandleMeta {
void BuildTyped(MetaClassDescription& d, MetaClassGetter elementClass, MetaOperationFn serialize,
                MetaOperationFn convertFrom, MetaOperationFn fromString);
int SerializeTyped(void* obj, MetaClassDescription* elementClass, void* arg);
int ConvertFromTyped(void* obj, MetaClassDescription* desc, MetaClassDescription* elementClass, void* arg);
int FromStringTyped(void* obj, MetaClassDescription* elementClass, void* arg);
} // namespace HandleMeta

template <class T> class Handle : public HandleBase {
public:
    Handle() = default;
    explicit Handle(HandleObjectInfo* info) : HandleBase(info) {}
    // The record for address with T's class.
    explicit Handle(const ResourceAddress& address) { SetObject(address); }
    Handle(const Handle&) = default;
    Handle& operator=(const Handle&) = default;

    void SetObject(const ResourceAddress& address) { SetObjectByAddress(address, ::GetMetaClassDescription<T>()); }
    T* GetObject() const { return static_cast<T*>(HandleBase::GetObject()); }
    T* GetObjectIfPresent() const { return static_cast<T*>(HandleBase::GetObjectIfPresent()); }
    T* operator->() const { return GetObject(); }
};

// A handle that also keeps its record locked while it points at it.
template <class T> class HandleLock : public Handle<T> {
public:
    HandleLock() = default;
    explicit HandleLock(HandleObjectInfo* info) : Handle<T>(info) { Lock(1); }
    explicit HandleLock(const Handle<T>& handle) : Handle<T>(handle) { Lock(1); }
    HandleLock(const HandleLock& other) : Handle<T>(other) { Lock(1); }
    HandleLock& operator=(const HandleBase& other) {
        if (other.GetHandleObjectInfo() == this->mpHandleObjectInfo) return *this;
        Lock(-1);
        HandleBase::operator=(other);
        Lock(1);
        return *this;
    }
    HandleLock& operator=(const HandleLock& other) { return *this = static_cast<const HandleBase&>(other); }
    ~HandleLock() { Lock(-1); }

    void Clear() {
        Lock(-1);
        HandleBase::Clear();
    }
    void SetObject(const ResourceAddress& address) {
        Lock(-1);
        Handle<T>::SetObject(address);
        Lock(1);
    }

private:
    void Lock(int32_t delta) {
        if (this->mpHandleObjectInfo) this->mpHandleObjectInfo->ModifyLockCount(delta);
    }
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
} // namespace HandleMeta

template <class T> struct MetaClassTraits<Handle<T>> {
    static String Name() { return "Handle<" + ::GetMetaClassDescription<T>()->GetTypeName() + ">"; }
    static constexpr uint32_t kFlags = MetaFlag_HandleType | MetaFlag_ValueType;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d) {
        HandleMeta::BuildTyped(d, &::GetMetaClassDescription<T>, &HandleMeta::Serialize<T>,
                               &HandleMeta::ConvertFrom<T>, &HandleMeta::FromString<T>);
    }
};
