#include "text/DependencyLoader.h"

#include <set>

#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "resource/Handle.h"
#include "resource/ObjCacheMgr.h"

namespace DependencyLoaderDetail {
namespace {

MetaClassDescription* ListClass() { return GetMetaClassDescription<DCArray<String>>(); }

// Names whose load is under way, for the process: a resource that names itself, or a
// cycle of them, is loaded once.
std::set<String>& NamesUnderWay() {
    static std::set<String> sNames;
    return sNames;
}

// The type comes from the name's extension; a name whose extension names no type gives
// the cache's empty record, which loads nothing.
void LoadOne(const String& name) {
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    if (!cache) return;
    HandleBase handle(cache->FindOrCreateByName(name).get());
    if (handle.GetHandleObjectInfo() != cache->GetEmptyRecord()) handle.GetHandleObjectInfo()->Load();
}

} // namespace

void LoadAll(const DCArray<String>& names) {
    std::set<String>& underWay = NamesUnderWay();
    for (const String& name : names) {
        if (!underWay.insert(name).second) continue;
        LoadOne(name);
        underWay.erase(name);
    }
}

int Serialize(DCArray<String>** list, MetaStreamInterface* stream) {
    if (!list || !stream) return eMetaOp_Fail;
    if (stream->IsWrite()) {
        bool has = *list != nullptr;
        bool ok = stream->SerializeBool(&has);
        if (!has) return ok ? eMetaOp_Succeed : eMetaOp_Fail;
        Symbol type = ListClass()->GetNameSymbol();
        ok = stream->SerializeSymbol(&type) && ok;
        ok = Meta::PerformOperation(*list, ListClass(), nullptr, MetaOperation_Serialize, stream) == eMetaOp_Succeed && ok;
        return ok ? eMetaOp_Succeed : eMetaOp_Fail;
    }

    bool has = false;
    if (!stream->SerializeBool(&has)) return eMetaOp_Fail;
    // The old list goes whatever follows: a read replaces it.
    delete *list;
    *list = nullptr;
    if (!has) return eMetaOp_Succeed;
    Symbol type;
    if (!stream->SerializeSymbol(&type)) return eMetaOp_Fail;
    // Any other type would be made and read only to be dropped (or leaked): nothing is
    // read, and the owner's block carries the read past the list.
    if (type != ListClass()->GetNameSymbol()) return eMetaOp_Succeed;
    auto* names = new DCArray<String>;
    if (Meta::PerformOperation(names, ListClass(), nullptr, MetaOperation_Serialize, stream) != eMetaOp_Succeed) {
        delete names;
        return eMetaOp_Fail;
    }
    *list = names;
    LoadAll(*names);
    return eMetaOp_Succeed;
}

} // namespace DependencyLoaderDetail
