#pragma once
// The registered node and child kinds: one static record per kind (name Symbol, type code,
// class flags, and for nodes a factory), in registration order. The dialog start-up fills
// the registry and its shutdown empties it; the records keep their values.
#include <cstdint>

#include "core/Ptr.h"
#include "core/Symbol.h"
#include "meta/DCArray.h"

class DlgNode;
class DlgChild;
class DlgNodeFactory;

struct DlgNodeClassInfo {
    Symbol mName;
    int32_t mType = 0;
    uint32_t mClassFlags = 0;
    DlgNodeFactory* mpFactory = nullptr;
    DlgNode* mpPrototype = nullptr;
};

struct DlgChildClassInfo {
    DlgChild* mpPrototype = nullptr;
    Symbol mName;
    int32_t mType = 0;
    uint32_t mClassFlags = 0;
};

// Makes a new node of its kind on the engine heap, defaults resolved. Free it with
// DlgNodeDelete. Null when the heap cannot supply it.
class DlgNodeFactory {
public:
    virtual ~DlgNodeFactory() = default;
    virtual DlgNode* Create() const = 0;
};

// Deletes a node made by a factory or by its class description.
void DlgNodeDelete(DlgNode* node);

// The registered kinds, in registration order.
const DCArray<Ptr<DlgNodeClassInfo>>& GetDlgNodeClasses();
const DCArray<Ptr<DlgChildClassInfo>>& GetDlgChildClasses();

// The seventeen node kinds and the six child kinds, in their fixed order; no duplicate
// check (the registry is emptied before a second start-up).
void RegisterDlgNodeClasses();
void RegisterDlgChildClasses();
// Deletes every kind's prototype, nulls every entry and sets the size to 0, keeping the
// storage.
void ClearDlgNodeClasses();
void ClearDlgChildClasses();

// The dialog system's start-up registration: the node kinds, then the child kinds (each
// array only while empty), and the classes stored graphs name besides them (folder
// children, the three conditions), so every class a stored graph names is found by name.
// Running it again changes nothing. ClearDlgGraphClasses empties both arrays.
void RegisterDlgGraphClasses();
void ClearDlgGraphClasses();

// The record of folder children: never registered nor filled.
const DlgChildClassInfo* GetDlgFolderChildClassInfo();

// The static record of a kind, cleared until registration fills it.
template <class K> DlgNodeClassInfo& DlgNodeClassRecord() {
    static DlgNodeClassInfo record;
    return record;
}
template <class K> DlgChildClassInfo& DlgChildClassRecord() {
    static DlgChildClassInfo record;
    return record;
}
