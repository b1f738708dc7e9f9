#pragma once
// Ids of dialog graph objects and the bases that carry them.
//
// Graph objects refer to each other by 64-bit id, never by pointer. Two values are special:
// the null id (the Symbol of "_*_**_TheEnd_**_*_"), which every new id and every lookup that
// finds nothing holds, and the cleared id (0), which operation 31 writes. They are distinct
// and never treated as equal.
#include <cstddef>
#include <cstdint>

#include "core/Symbol.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "text/DlgStandIns.h"

class DlgObjID {
public:
    // The null id.
    DlgObjID();
    explicit DlgObjID(Symbol id) : mID(id) {}
    // The Symbol of the text.
    explicit DlgObjID(const String& text) : mID(text) {}

    // The null id, computed once.
    static const DlgObjID& Null();
    bool IsNull() const { return mID == Null().mID; }
    // Sets the cleared id (0), which is not the null id.
    void Clear() { mID = Symbol(); }

    uint64_t Value() const { return mID.GetCRC(); }
    uint32_t LowWord() const { return uint32_t(mID.GetCRC()); }
    uint32_t HighWord() const { return uint32_t(mID.GetCRC() >> 32); }

    friend bool operator==(const DlgObjID& a, const DlgObjID& b) { return a.mID == b.mID; }

    Symbol mID;

    GE_META_CLASS("DlgObjID", 0);
};

// Unsigned order of the 64-bit value.
struct DlgObjIDLess {
    bool operator()(const DlgObjID& a, const DlgObjID& b) const { return a.Value() < b.Value(); }
};

// Hash tables keyed by id hash the lower word.
struct DlgObjIDHash {
    size_t operator()(const DlgObjID& id) const { return id.LowWord(); }
};

// An object with an id. Operation 31 sets the id to the cleared value and clears the owners
// among the object's members too.
class DlgObjIDOwner {
public:
    DlgObjIDOwner() = default;
    DlgObjIDOwner(const DlgObjIDOwner&) = default;
    DlgObjIDOwner& operator=(const DlgObjIDOwner&) = default;
    virtual ~DlgObjIDOwner() = default;

    // The description of the most derived reflected class.
    virtual MetaClassDescription* GetMetaClassDescription() const;
    // The complete object.
    virtual void* GetObjectPtr() { return this; }

    DlgObjID& GetID() { return mDlgObjID; }
    const DlgObjID& GetID() const { return mDlgObjID; }

    // Operation 31: answers 1.
    static int MetaOperation_ClearDlgObjIDs(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                            void* arg);

    DlgObjID mDlgObjID;

    GE_META_CLASS("DlgObjIDOwner", 0);
};

// Operation 4 of the dialog types that install it (task owners, notes and marker nodes):
// nothing to do, answers 1.
int DlgOperationDone(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);

// An object with a task id (0 after construction).
class TaskOwner {
public:
    TaskOwner() = default;
    TaskOwner(const TaskOwner&) = default;
    TaskOwner& operator=(const TaskOwner&) = default;
    virtual ~TaskOwner() = default;

    // No class of the dialog system answers true.
    virtual bool QueryTask() const { return false; }
    virtual MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetObjectPtr() { return this; }

    uint32_t mTaskID = 0;

    GE_META_CLASS("TaskOwner", 0);
};

// An id together with the graph that holds the object.
class DlgObjIDAndDlg {
public:
    DlgObjIDAndDlg() = default;
    DlgObjIDAndDlg(const DlgObjID& id, const Handle<Dlg>& dlg) : mID(id), mDlg(dlg) {}

    DlgObjID mID;
    Handle<Dlg> mDlg;

    GE_META_CLASS("DlgObjIDAndDlg", 0);
};
