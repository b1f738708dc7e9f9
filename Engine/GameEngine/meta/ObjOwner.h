#pragma once
// ObjOwner: a list of objects of any reflected type attached to an owner, each found again
// by (type, name Symbol). The owner owns them and deletes them through their descriptions,
// newest first, when it dies. Main thread only.
//
// Objects handed to AddObjData must be deletable by their description (made by
// MetaClassDescription::NewObject or GetObjData(name, true)). Entries are blocks of the
// smallest size-class pool that holds one (label "ObjData"). Two entries may share a key;
// lookups and removals then reach the older. A creation that fails attaches nothing, so a
// later call can try again.
#include <cstdint>

#include "core/Symbol.h"
#include "meta/MetaClass.h"

class ObjOwner {
public:
    struct ObjData {
        ObjData* mpOlder = nullptr;
        ObjData* mpNewer = nullptr;
        Symbol mName;
        MetaClassDescription* mpType = nullptr;
        void* mpObject = nullptr;
    };

    ObjOwner() = default;
    ObjOwner(const ObjOwner&) = delete;
    ObjOwner& operator=(const ObjOwner&) = delete;
    virtual ~ObjOwner();

    // Attaches obj as the newest entry and answers it. Null is not attached.
    template <class T> T* AddObjData(T* obj, Symbol name) {
        return static_cast<T*>(AddObjData(obj, name, GetMetaClassDescription<T>()));
    }
    // The oldest object of type T under name; when absent and create is set, a new T made
    // through its description and attached. Null when absent (or creation failed).
    template <class T> T* GetObjData(Symbol name, bool create) {
        return static_cast<T*>(GetObjData(name, GetMetaClassDescription<T>(), create));
    }
    // Copies value into the object under name, attaching a new one when absent.
    template <class T> T* SetObjData(Symbol name, const T& value) {
        T* obj = GetObjData<T>(name, true);
        if (obj) *obj = value;
        return obj;
    }
    // Deletes the oldest object of type T under name; false when none.
    template <class T> bool RemoveObjData(Symbol name) { return RemoveObjData(name, GetMetaClassDescription<T>()); }

    void* AddObjData(void* obj, Symbol name, MetaClassDescription* type);
    void* GetObjData(Symbol name, MetaClassDescription* type, bool create);
    bool RemoveObjData(Symbol name, MetaClassDescription* type);
    // Deletes every object, newest first.
    void DeleteAllObjData();

    int32_t GetObjDataCount() const { return mObjDataCount; }
    const ObjData* GetOldestObjData() const { return mpOldestObjData; }
    const ObjData* GetNewestObjData() const { return mpNewestObjData; }

    GE_META_CLASS("ObjOwner", 0);

private:
    ObjData* Find(Symbol name, MetaClassDescription* type) const;
    void Unlink(ObjData* entry);

    int32_t mObjDataCount = 0;
    ObjData* mpOldestObjData = nullptr;
    ObjData* mpNewestObjData = nullptr;
};
