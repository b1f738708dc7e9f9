#include "text/LanguageDB.h"

#include "meta/Meta.h"
#include "script/ScriptEngineHost.h"

namespace {

int32_t CurrentProjectID() { return GetScriptEngineHost().GetProjectID(); }

// The stored form is the default one; installing it keeps the type's operation list as
// the other language types expect it.
int SerializeDB(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    return Meta::MetaOperation_Serialize(obj, desc, member, arg);
}

} // namespace

void ProjectDatabaseIDPair::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER_AS(d, ProjectDatabaseIDPair, mProjectID, MetaULong, 0);
    GE_META_MEMBER(d, ProjectDatabaseIDPair, mDBID, 0);
}

LanguageDB::LanguageDB() : mProjectID(uint32_t(CurrentProjectID())) { GetList().PushBack(this); }

LanguageDB::LanguageDB(const LanguageDB& other)
    : UID::Owner(other),
      UID::Generator(other),
      ListNode<LanguageDB, 0>(),
      mLanguageResources(other.mLanguageResources),
      mRegistry(other.mRegistry),
      mCurrentLocalizeInfo(other.mCurrentLocalizeInfo),
      mProjectID(other.mProjectID),
      mFlags(other.mFlags),
      mExpandedIDRanges(other.mExpandedIDRanges) {
    GetList().PushBack(this);
}

// The records give their cache records back as they go (LanguageRes::ReleaseHeldResource).
LanguageDB::~LanguageDB() { RemoveFromList(this); }

LanguageDB::List& LanguageDB::GetList() {
    static List sList;
    return sList;
}

bool LanguageDB::IsOnList() const { return GetList().IsLinked(const_cast<LanguageDB*>(this)); }

void LanguageDB::RemoveFromList(LanguageDB* db) {
    if (db && db->IsOnList()) GetList().Remove(db);
}

void LanguageDB::MoveToHead(LanguageDB* db) {
    if (!db || !db->IsOnList() || GetList().GetHead() == db) return;
    GetList().Remove(db);
    GetList().PushFront(db);
}

LanguageRes* LanguageDB::FindResByID(uint32_t id) {
    auto it = mLanguageResources.find(MetaULong(id));
    return it == mLanguageResources.end() ? nullptr : &it->second;
}

LanguageRes* LanguageDB::FindResByName(const Symbol& name) {
    for (auto& [id, res] : mLanguageResources)
        if (res.mResName == name) return &res;
    return nullptr;
}

bool LanguageDB::IsIDInExpandedRanges(uint32_t id) const {
    if (id == 0) return true;
    for (const ProjectDatabaseIDPair& pair : mExpandedIDRanges) {
        const uint32_t db = uint32_t(pair.mDBID);
        const uint32_t low = MakeLanguageResID(pair.mProjectID, db, kLanguageResLocalIdMin);
        const uint32_t high = MakeLanguageResID(pair.mProjectID, db, kLanguageResLocalIdMax);
        if (low <= id && id <= high) return true;
    }
    return false;
}

LocalizeInfo& LanguageDB::GetCurrentLocalizeInfo() {
    mCurrentLocalizeInfo.SetCurrentLanguage();
    return mCurrentLocalizeInfo;
}

void LanguageDB::Clear() {
    mLanguageResources.clear();
    mRegistry.Clear();
    miNextUniqueID = 1;
}

String LanguageDB::MakeDatabaseFileName(const String& base, const String& language) {
    String name = base;
    name.RemoveExtension();
    name += "_";
    name += language;
    name += ".landb";
    name.ToLower();
    return name;
}

void LanguageDB::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, LanguageDB, UID::Owner);
    GE_META_BASE(d, LanguageDB, UID::Generator);
    GE_META_MEMBER(d, LanguageDB, mLanguageResources, 0);
    GE_META_MEMBER(d, LanguageDB, mRegistry, 0);
    GE_META_MEMBER(d, LanguageDB, mFlags, 0);
    GE_META_MEMBER_AS(d, LanguageDB, mProjectID, MetaULong, 0);
    GE_META_MEMBER(d, LanguageDB, mExpandedIDRanges, 0);
    d.InstallOperation(MetaOperation_Serialize, &SerializeDB);
}
