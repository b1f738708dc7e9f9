// Language databases: record ids, per-database queries, the global list, Clear, file
// names and the "landb" stored form (by hand, and through the object cache).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resource/Handle.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"
#include "script/ScriptEngineHost.h"
#include "text/LanguageDB.h"

using namespace scenetest;

namespace {

MetaClassDescription* DBClass() { return GetMetaClassDescription<LanguageDB>(); }

std::vector<LanguageDB*> ListOrder() {
    std::vector<LanguageDB*> out;
    for (LanguageDB* db = LanguageDB::GetList().GetHead(); db; db = LanguageDB::List::Next(db)) out.push_back(db);
    return out;
}

LanguageRes& AddRes(LanguageDB& db, uint32_t id, const char* name) {
    LanguageRes& res = db.mLanguageResources[MetaULong(id)];
    res.mID = id;
    res.mResName = Symbol(name);
    return res;
}

TEST(LanguageResID, FieldsComposeSplitAndOverlapWithoutMasking) {
    const uint32_t id = MakeLanguageResID(1, 2, 3);
    EXPECT_EQ(id, (1u << 21) | (2u << 12) | 3u);
    const LanguageResIDParts parts = SplitLanguageResID(id);
    EXPECT_EQ(parts.mProject, 1u);
    EXPECT_EQ(parts.mDatabase, 2u);
    EXPECT_EQ(parts.mLocal, 3u);
    EXPECT_EQ(MakeLanguageResID(0, 512, 0), MakeLanguageResID(1, 0, 0));
    EXPECT_EQ(MakeLanguageResID(0, 0, 4096), MakeLanguageResID(0, 1, 0));
    const LanguageResIDParts top = SplitLanguageResID(0xFFFFFFFFu);
    EXPECT_EQ(top.mProject, 0x7FFu);
    EXPECT_EQ(top.mDatabase, 0x1FFu);
    EXPECT_EQ(top.mLocal, 0xFFFu);
}

TEST(LanguageDB, ExpandedRangesHoldLocalIdsOneTo4095OfEachPair) {
    LanguageDB db;
    EXPECT_TRUE(db.IsIDInExpandedRanges(0)); // id 0 always, even without pairs
    EXPECT_FALSE(db.IsIDInExpandedRanges(MakeLanguageResID(0, 1, 1)));
    EXPECT_FALSE(db.IsIDInExpandedRanges(1));

    ProjectDatabaseIDPair pair;
    pair.mProjectID = 0;
    pair.mDBID = 1;
    db.mExpandedIDRanges.PushBack(pair);
    pair.mProjectID = 3;
    pair.mDBID = 7;
    db.mExpandedIDRanges.PushBack(pair);
    struct Case {
        uint32_t id;
        bool in;
    } cases[] = {
        {MakeLanguageResID(0, 1, 1), true},     {MakeLanguageResID(0, 1, 4095), true},
        {MakeLanguageResID(0, 1, 0), false},    {MakeLanguageResID(0, 2, 0), false},
        {MakeLanguageResID(0, 2, 1), false},    {MakeLanguageResID(3, 7, 100), true},
        {MakeLanguageResID(3, 7, 0), false},    {MakeLanguageResID(2, 7, 100), false},
        {0, true},
    };
    for (const Case& c : cases) EXPECT_EQ(db.IsIDInExpandedRanges(c.id), c.in) << std::hex << c.id;
}

TEST(LanguageDB, FileNamesDropTheExtensionAndAreLowerCase) {
    struct Case {
        const char* base;
        const char* language;
        const char* name;
    } cases[] = {
        {"Intro.dlog", "german", "intro_german.landb"},
        {"Intro", "german", "intro_german.landb"},       // no extension: the whole base
        {"Env_Forest.v2.dlog", "English", "env_forest.v2_english.landb"}, // only from the last '.'
        {"", "french", "_french.landb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(LanguageDB::MakeDatabaseFileName(c.base, c.language)), c.name) << c.base;
}

class LanguageDBList : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(LanguageDB::GetList().GetCount(), 0);
        SetScriptEngineHost(&mHost);
    }
    void TearDown() override {
        SetScriptEngineHost(nullptr);
        EXPECT_EQ(LanguageDB::GetList().GetCount(), 0);
    }
    ScriptEngineHostStandIn mHost;
};

TEST_F(LanguageDBList, ANewDatabaseTakesTheProjectIdAndJoinsTheTail) {
    mHost.SetProjectID(5); // what ProjectSetID does
    LanguageDB first;
    EXPECT_EQ(first.miUniqueID, -1);
    EXPECT_EQ(first.miNextUniqueID, 1);
    EXPECT_EQ(first.mProjectID, 5u);
    EXPECT_EQ(first.mFlags.mFlags, 0u);
    EXPECT_TRUE(first.mLanguageResources.empty());
    mHost.SetProjectID(6);
    LanguageDB second;
    EXPECT_EQ(second.mProjectID, 6u);
    EXPECT_EQ(first.mProjectID, 5u);
    EXPECT_EQ(ListOrder(), (std::vector<LanguageDB*>{&first, &second}));

    {
        auto* described = static_cast<LanguageDB*>(DBClass()->NewObject());
        ASSERT_NE(described, nullptr);
        EXPECT_EQ(LanguageDB::GetList().GetTail(), described);
        EXPECT_EQ(LanguageDB::GetList().GetCount(), 3);
        DBClass()->DeleteObject(described);
    }
    EXPECT_EQ(ListOrder(), (std::vector<LanguageDB*>{&first, &second}));
}

TEST_F(LanguageDBList, DestroyingLeavesTheListUnlessRemoveFromListDidAlready) {
    auto* a = new LanguageDB;
    auto* b = new LanguageDB;
    auto* c = new LanguageDB;
    LanguageDB::RemoveFromList(b);
    EXPECT_FALSE(b->IsOnList());
    EXPECT_EQ(ListOrder(), (std::vector<LanguageDB*>{a, c}));
    LanguageDB::RemoveFromList(b); // twice: nothing
    EXPECT_EQ(LanguageDB::GetList().GetCount(), 2);
    delete b;
    EXPECT_EQ(ListOrder(), (std::vector<LanguageDB*>{a, c}));
    LanguageDB::MoveToHead(c);
    EXPECT_EQ(ListOrder(), (std::vector<LanguageDB*>{c, a}));
    delete c;
    EXPECT_EQ(ListOrder(), (std::vector<LanguageDB*>{a}));
    delete a;
}

TEST_F(LanguageDBList, ACopyIsDeepAndJoinsTheTail) {
    LanguageDB db;
    db.miUniqueID = 4;
    db.miNextUniqueID = 9;
    db.mProjectID = 2;
    db.mFlags.mFlags = LanguageDB::kFlagExcluded;
    db.mRegistry.AddFlag(Symbol("clean"));
    AddRes(db, 11, "a").mLocalData.PushBack(LanguageResLocal{"", "text", {}});
    db.mExpandedIDRanges.PushBack(ProjectDatabaseIDPair{1, 2});
    LanguageDB other;

    LanguageDB copy(db);
    EXPECT_EQ(ListOrder(), (std::vector<LanguageDB*>{&db, &other, &copy}));
    EXPECT_EQ(copy.miUniqueID, 4);
    EXPECT_EQ(copy.miNextUniqueID, 9);
    EXPECT_EQ(copy.mProjectID, 2u);
    EXPECT_TRUE(copy.IsExcluded());
    EXPECT_EQ(copy.mRegistry.FindFlagIndex(Symbol("clean")), 0);
    ASSERT_EQ(copy.mExpandedIDRanges.GetSize(), 1);
    EXPECT_EQ(copy.mExpandedIDRanges[0].mDBID, 2);
    LanguageRes* res = copy.FindResByID(11);
    ASSERT_NE(res, nullptr);
    EXPECT_NE(res, db.FindResByID(11));
    res->mLocalData[0].mText = "changed";
    EXPECT_EQ(db.FindResByID(11)->mLocalData[0].mText, "text");
}

TEST_F(LanguageDBList, QueriesAndClear) {
    LanguageDB db;
    db.miNextUniqueID = 40;
    AddRes(db, 30, "twin");
    AddRes(db, 12, "twin");
    AddRes(db, 20, "other");
    db.mRegistry.AddFlag(Symbol("clean"));
    db.mFlags.mFlags = LanguageDB::kFlagExcluded; // the queries do not look at it

    EXPECT_EQ(db.FindResByID(20)->mResName, Symbol("other"));
    EXPECT_EQ(db.FindResByID(21), nullptr);
    EXPECT_EQ(db.FindResByName(Symbol("twin"))->mID, 12u); // the lowest id
    EXPECT_EQ(db.FindResByName(Symbol("TWIN"))->mID, 12u);
    EXPECT_EQ(db.FindResByName(Symbol("missing")), nullptr);

    db.Clear();
    EXPECT_TRUE(db.mLanguageResources.empty());
    EXPECT_TRUE(db.mRegistry.mFlagIndexMap.empty());
    EXPECT_TRUE(db.mRegistry.mFlagIndexMapReverse.empty());
    EXPECT_EQ(db.miNextUniqueID, 1);
    EXPECT_EQ(db.FindResByName(Symbol("twin")), nullptr);
}

TEST_F(LanguageDBList, TheSelectorFollowsTheGameLanguageWithoutPreferencesAsZero) {
    LanguageDB db;
    db.mCurrentLocalizeInfo.mFlags = 0x1FF;
    EXPECT_EQ(db.GetCurrentLocalizeInfo().mFlags, 0u);
    EXPECT_EQ(&db.GetCurrentLocalizeInfo(), &db.mCurrentLocalizeInfo);
}

// The one-record database written by hand: ids, record, registry, flags, project, ranges.
std::vector<uint8_t> OneRecordSection() {
    ByteBuilder owner, generator, records, registry, ranges;
    owner.U32(3);
    generator.U32(2);
    ByteBuilder handle, localData, prefix, text, info, element, rp, rt, ri, resolved;
    handle.U64(0);
    prefix.Str("");
    text.Str("Hi there");
    info.U32(0x100 | 1);
    element.Block(prefix).Block(text).Block(info);
    localData.U32(1).Bytes(element.Get());
    rp.Str("");
    rt.Str("");
    ri.U32(0);
    resolved.Block(rp).Block(rt).Block(ri);
    const uint32_t id = MakeLanguageResID(1, 3, 1);
    records.U32(1).U32(id).Sym("greeting").U32(id).U32(0).Block(handle).Block(handle).Block(localData).F32(0)
        .Block(resolved).U32(LanguageRes::eIsVoiced);
    ByteBuilder forward, reverse;
    forward.U32(1).Sym("clean").U32(0);
    reverse.U32(1).U32(0).Sym("clean");
    registry.Block(forward).Block(reverse);
    ranges.U32(1).U32(1).U32(4);
    ByteBuilder out;
    out.Block(owner).Block(generator).Block(records).Block(registry).U32(LanguageDB::kFlagExcluded).U32(1).Block(ranges);
    return out.Get();
}

// A whole stream around section, with a version record of each type stored member by member.
std::vector<uint8_t> FileOf(const std::vector<uint8_t>& section) {
    const std::vector<MetaClassDescription*> types = {
        DBClass(),
        GetMetaClassDescription<UID::Owner>(),
        GetMetaClassDescription<UID::Generator>(),
        GetMetaClassDescription<LanguageRes>(),
        GetMetaClassDescription<LanguageResLocal>(),
        GetMetaClassDescription<LocalizeInfo>(),
        GetMetaClassDescription<LocalizationRegistry>(),
        GetMetaClassDescription<ProjectDatabaseIDPair>(),
    };
    ByteBuilder b;
    b.U32(MetaStream::kTagVersion5).U32(uint32_t(section.size())).U32(0).U32(0).U32(uint32_t(types.size()));
    for (MetaClassDescription* t : types) b.U64(t->GetNameSymbol().GetCRC()).U32(t->GetSerializedVersionInfo()->mVersionCrc);
    b.Bytes(section);
    return b.Get();
}

std::vector<uint8_t> MainSectionOfFile(const std::vector<uint8_t>& file) {
    if (file.size() < 20) return {};
    uint32_t size, records;
    std::memcpy(&size, file.data() + 4, 4);
    std::memcpy(&records, file.data() + 16, 4);
    const size_t start = 20 + size_t(records) * 12;
    if (start + size > file.size()) return {};
    return {file.begin() + long(start), file.begin() + long(start + size)};
}

class LanguageDBFile : public SceneFixture {
protected:
    void TearDown() override {
        SceneFixture::TearDown();
        EXPECT_EQ(LanguageDB::GetList().GetCount(), 0);
    }
};

TEST_F(LanguageDBFile, AnEmptyDatabaseStores60Bytes) {
    LanguageDB db;
    ByteBuilder owner, generator, count, registry, maps;
    owner.U32(uint32_t(-1));
    generator.U32(1);
    count.U32(0);
    registry.Block(count).Block(count);
    ByteBuilder expected;
    expected.Block(owner).Block(generator).Block(count).Block(registry).U32(0).U32(db.mProjectID).Block(count);
    ASSERT_EQ(expected.Get().size(), 60u);
    EXPECT_EQ(MainSectionOf(&db, DBClass()), expected.Get());
}

TEST_F(LanguageDBFile, AOneRecordFileLoadsAtTheTailAndWritesBackByteForByte) {
    LanguageDB earlier;
    const std::vector<uint8_t> section = OneRecordSection();
    mGame->Put("intro_english.landb", FileOf(section));

    Handle<LanguageDB> h(ResourceAddress("intro_english.landb"));
    LanguageDB* db = h.GetObject();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(ListOrder(), (std::vector<LanguageDB*>{&earlier, db}));
    EXPECT_EQ(db->miUniqueID, 3);
    EXPECT_EQ(db->miNextUniqueID, 2);
    EXPECT_TRUE(db->IsExcluded());
    EXPECT_EQ(db->mProjectID, 1u);
    ASSERT_EQ(db->mExpandedIDRanges.GetSize(), 1);
    EXPECT_EQ(db->mExpandedIDRanges[0].mProjectID, 1u);
    EXPECT_EQ(db->mExpandedIDRanges[0].mDBID, 4);
    EXPECT_EQ(db->mRegistry.FindFlagIndex(Symbol("clean")), 0);
    const uint32_t id = MakeLanguageResID(1, 3, 1);
    ASSERT_EQ(db->mLanguageResources.size(), 1u);
    LanguageRes* res = db->FindResByID(id);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res, db->FindResByName(Symbol("greeting")));
    EXPECT_EQ(res->mID, id);
    EXPECT_EQ(res->mFlags.mFlags, uint32_t(LanguageRes::eIsVoiced));
    ASSERT_EQ(res->mLocalData.GetSize(), 1);
    EXPECT_EQ(res->mLocalData[0].mText, "Hi there");
    EXPECT_EQ(res->mLocalData[0].mLocalInfo.mFlags, 0x101u);

    EXPECT_EQ(MainSectionOf(db, DBClass()), section);
    ASSERT_TRUE(h.Save());
    ASSERT_NE(mGame->Get("intro_english.landb"), nullptr);
    EXPECT_EQ(MainSectionOfFile(*mGame->Get("intro_english.landb")), section);

    // Unloading the resource destroys the database and takes it off the list.
    h.Clear();
    ShutDownCache();
    EXPECT_EQ(ListOrder(), (std::vector<LanguageDB*>{&earlier}));
}

TEST_F(LanguageDBFile, ATruncatedFileFailsToLoadAndLeavesNoDatabaseBehind) {
    const std::vector<uint8_t> section = OneRecordSection();
    const std::vector<uint8_t> whole = FileOf(section);
    mGame->Put("cut.landb", {whole.begin(), whole.end() - 10});
    Handle<LanguageDB> h(ResourceAddress("cut.landb"));
    EXPECT_EQ(h.GetObject(), nullptr);
    EXPECT_EQ(LanguageDB::GetList().GetCount(), 0);
}

} // namespace
