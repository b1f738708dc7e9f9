#include "meta/ObjOwner.h"

#include <new>

#include "core/BlockPool.h"

namespace {

// Entries are blocks of the smallest size class that holds one, looked up once.
BlockPool& EntryPool() {
    static BlockPool* pool = BlockPool::FindForSize(sizeof(ObjOwner::ObjData));
    return *pool;
}

} // namespace

void ObjOwner::BuildMetaClass(MetaClassDescription&) {}

ObjOwner::~ObjOwner() { DeleteAllObjData(); }

void* ObjOwner::AddObjData(void* obj, Symbol name, MetaClassDescription* type) {
    if (!obj || !type) return nullptr;
    void* block = EntryPool().Alloc(sizeof(ObjData), "ObjData");
    if (!block) return nullptr;
    auto* entry = new (block) ObjData;
    entry->mName = name;
    entry->mpType = type;
    entry->mpObject = obj;
    entry->mpOlder = mpNewestObjData;
    if (mpNewestObjData) mpNewestObjData->mpNewer = entry;
    else mpOldestObjData = entry;
    mpNewestObjData = entry;
    ++mObjDataCount;
    return obj;
}

ObjOwner::ObjData* ObjOwner::Find(Symbol name, MetaClassDescription* type) const {
    for (ObjData* e = mpOldestObjData; e; e = e->mpNewer)
        if (e->mpType == type && e->mName == name) return e;
    return nullptr;
}

void* ObjOwner::GetObjData(Symbol name, MetaClassDescription* type, bool create) {
    if (!type) return nullptr;
    if (ObjData* e = Find(name, type)) return e->mpObject;
    if (!create) return nullptr;
    // A failed creation attaches nothing, so a later call can try again; an object made
    // when its entry cannot be had is not kept either.
    void* obj = type->NewObject();
    if (!obj) return nullptr;
    if (AddObjData(obj, name, type)) return obj;
    type->DeleteObject(obj);
    return nullptr;
}

void ObjOwner::Unlink(ObjData* e) {
    if (e->mpOlder) e->mpOlder->mpNewer = e->mpNewer;
    else mpOldestObjData = e->mpNewer;
    if (e->mpNewer) e->mpNewer->mpOlder = e->mpOlder;
    else mpNewestObjData = e->mpOlder;
    e->mpOlder = e->mpNewer = nullptr;
    --mObjDataCount;
}

bool ObjOwner::RemoveObjData(Symbol name, MetaClassDescription* type) {
    ObjData* e = Find(name, type);
    if (!e) return false;
    Unlink(e);
    if (e->mpObject) e->mpType->DeleteObject(e->mpObject);
    e->~ObjData();
    EntryPool().Free(e);
    return true;
}

void ObjOwner::DeleteAllObjData() {
    while (ObjData* e = mpNewestObjData) {
        Unlink(e);
        if (e->mpObject) e->mpType->DeleteObject(e->mpObject);
        e->~ObjData();
        EntryPool().Free(e);
    }
}
