// The record searches across the global database list.
#include <set>
#include <vector>

#include "meta/Set.h"
#include "resource/ResourceLogicalRegistry.h"
#include "text/DialogSeam.h"
#include "text/LanguageDB.h"
#include "text/LanguageLookupMap.h"
#include "text/Languages.h"

namespace {

struct NameSet {
    Set<Symbol> mNames; // only ever added to
    bool mbFilled = false;
};

NameSet& Names() {
    static NameSet sNames;
    return sNames;
}

bool HasCurrentText(LanguageDB* db, const LanguageRes* res) {
    return res->GetLocalData(db->GetCurrentLocalizeInfo()) != nullptr;
}

// Stores d in out and moves it to the head; nothing without out or d.
void Finish(LanguageDB* d, LanguageDB** out) {
    if (!out || !d) return;
    *out = d;
    LanguageDB::MoveToHead(d);
}

template <class Fn> void ForEachEligible(Fn fn) {
    for (LanguageDB* db = LanguageDB::GetList().GetHead(); db; db = LanguageDB::List::Next(db))
        if (!db->IsExcluded() && !fn(db)) return;
}

// Step 1: the dialog the lookup map names for id.
LanguageRes* FindThroughLookupMap(uint32_t id, LanguageDB** out) {
    Handle<LanguageLookupMap> mapHandle = GetLanguageLookupMapHandle();
    LanguageLookupMap* map = mapHandle.GetObjectIfPresent();
    if (!map) return nullptr;
    Handle<Dlg> dlgHandle = map->FindDlg(id);
    Dlg* dlg = dlgHandle.GetObject();
    LanguageDB* db = dlg ? GetLanguageDialogSeam().GetLangDB(dlg) : nullptr;
    LanguageRes* res = db ? db->FindResByID(id) : nullptr;
    if (res && out && HasCurrentText(db, res)) *out = db;
    return res;
}

// Asks the first eligible database that pass accepts; answer is set when its record has
// text in the current language.
template <class Pred> LanguageRes* AskFirst(uint32_t id, Pred accepts, LanguageDB*& answer) {
    LanguageRes* res = nullptr;
    ForEachEligible([&](LanguageDB* db) {
        if (!accepts(db)) return true;
        res = db->FindResByID(id);
        if (res && HasCurrentText(db, res)) answer = db;
        return false;
    });
    return res;
}

// Steps 2 to 4 over the list.
LanguageRes* FindOnList(uint32_t id, LanguageDB*& answer) {
    const LanguageResIDParts parts = SplitLanguageResID(id);
    if (LanguageRes* res = AskFirst(
            id, [&](LanguageDB* db) { return db->miUniqueID == int32_t(parts.mDatabase) && db->mProjectID == parts.mProject; },
            answer))
        return res;
    if (LanguageRes* res = AskFirst(id, [&](LanguageDB* db) { return db->IsIDInExpandedRanges(id); }, answer)) return res;
    LanguageRes* last = nullptr;
    ForEachEligible([&](LanguageDB* db) {
        last = db->FindResByID(id);
        if (last && HasCurrentText(db, last)) {
            answer = db;
            return false;
        }
        return true;
    });
    return last;
}

LanguageRes* FindByID(uint32_t id, LanguageDB** out, bool follow, std::vector<uint32_t>& visited) {
    visited.push_back(id);
    LanguageRes* res = FindThroughLookupMap(id, out);
    if (!res) {
        LanguageDB* answer = nullptr;
        res = FindOnList(id, answer);
        Finish(answer, out);
    }
    if (!follow || !res || res->mIDAlias == 0) return res;
    LanguageDialogSeam& seam = GetLanguageDialogSeam();
    const bool endless = seam.HasDialogManager() && seam.AllowsEndlessLangAliasChain();
    // An endless chain that leads back ends at the record whose alias closed it.
    if (endless)
        for (uint32_t seen : visited)
            if (seen == res->mIDAlias) return res;
    if (out) *out = nullptr;
    return FindByID(res->mIDAlias, out, endless, visited);
}

// Step 4 of the search by name: the database files of the current language.
LanguageRes* FindInFiles(const Symbol& name, const std::set<int32_t>& visited, LanguageDB*& answer) {
    NameSet& names = Names();
    if (!names.mbFilled) {
        String pattern = "*_";
        pattern += GetGameLanguageName();
        pattern += ".landb";
        EnumerateResourceSymbols(names.mNames, &pattern);
        names.mbFilled = true;
    }
    for (const Symbol& file : names.mNames) {
        Handle<LanguageDB> handle{ResourceAddress(file)};
        HandleObjectInfo* record = handle.GetHandleObjectInfo();
        if (!record) continue;
        record->ModifyLockCount(1);
        LanguageDB* db = handle.GetObject();
        LanguageRes* res = nullptr;
        if (db && !db->IsExcluded() && !visited.count(db->miUniqueID)) res = db->FindResByName(name);
        record->ModifyLockCount(-1);
        if (res) {
            answer = db;
            return res;
        }
    }
    return nullptr;
}

} // namespace

LanguageRes* LanguageDB::FindLanguageResByID(uint32_t id, LanguageDB** out, bool follow) {
    std::vector<uint32_t> visited;
    return FindByID(id, out, follow, visited);
}

LanguageRes* LanguageDB::FindLanguageResByName(const Symbol& name, LanguageDB** out, bool follow) {
    if (name.IsEmpty()) return nullptr;
    std::set<int32_t> visited;
    LanguageDB* answer = nullptr;
    LanguageRes* res = nullptr;
    ForEachEligible([&](LanguageDB* db) {
        visited.insert(db->miUniqueID);
        res = db->FindResByName(name);
        if (res) answer = db;
        return res == nullptr;
    });
    if (!res) res = FindInFiles(name, visited, answer);
    Finish(answer, out);
    if (!follow || !res || res->mIDAlias == 0) return res;
    if (out) *out = nullptr;
    return FindLanguageResByID(res->mIDAlias, out, false);
}

void LanguageDB::CollectDatabasesWithRes(uint32_t id, DCArray<Ptr<LanguageDB>>& out, bool skipExcluded) {
    for (LanguageDB* db = GetList().GetHead(); db; db = List::Next(db))
        if (!(skipExcluded && db->IsExcluded()) && db->FindResByID(id)) out.PushBack(Ptr<LanguageDB>(db));
}

void LanguageDB::ClearResNameSetFilled() { Names().mbFilled = false; }
