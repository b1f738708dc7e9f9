// Property sets from files the project never wrote: parents that name each other, sets
// nested deep, parents that load while the cache purges, and parents that come back.
#include <gtest/gtest.h>

#include <vector>

#include "meta/MetaStream.h"
#include "meta/support/ByteBuilder.h"
#include "meta/MethodOptimizedImpl.h"
#include "meta/support/StreamBytes.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "resource/support/CacheFixture.h"

namespace {

MetaClassDescription* SetDesc() { return GetMetaClassDescription<PropertySet>(); }

class PropertySetHostileTest : public test::CacheFixture {
protected:
    void SetUp() override {
        CacheFixture::SetUp();
        SetDesc();
    }
    void TearDown() override {
        PropertySet::ProcessPendingChanges();
        HandleObjectInfo::DestroyUnreferenced();
        CacheFixture::TearDown();
    }
    // Stores a set with the named parents and keys k = value under name.
    void PutSet(const char* name, std::initializer_list<const char*> parents, int32_t value = 0, const char* key = nullptr) {
        PropertySet set;
        for (const char* parent : parents) EXPECT_TRUE(set.AddParent(Handle<PropertySet>(ResourceAddress(parent)), false));
        if (key) set.SetKeyValue(Symbol(key), value, true);
        mGame->Put(name, test::StoredBytes(&set, SetDesc()));
    }
};

struct Listener {
    std::vector<int> ints;
    std::vector<String> texts;
    void OnInt(int v) { ints.push_back(v); }
    void OnText(const String& v) { texts.push_back(v); }
};

// Stored bytes of a set holding a set holding ... levels deep (one key "k" per level).
std::vector<uint8_t> NestedSets(uint32_t levels) {
    // Each level: version, flags, no parents, one group: the type Symbol, then a block of
    // the key count, the key and the next level.
    const uint64_t typeName = Symbol("PropertySet").GetCRC(), key = Symbol("k").GetCRC();
    std::vector<uint64_t> inner(levels); // bytes of the set at depth i and below
    uint64_t size = 16;                  // the innermost: no groups
    for (uint32_t i = levels; i-- > 0;) {
        inner[i] = size;
        if (i) size += 16 + 8 + 4 + 4 + 8;
    }
    std::vector<uint8_t> main;
    auto u32 = [&](uint32_t v) { main.insert(main.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4); };
    auto u64 = [&](uint64_t v) { main.insert(main.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 8); };
    main.reserve(size_t(size));
    for (uint32_t i = 0; i < levels; ++i) {
        u32(1);
        u32(0);
        u32(0);
        if (i + 1 == levels) {
            u32(0);
            break;
        }
        u32(1);
        u64(typeName);
        u32(uint32_t(4 + 4 + 8 + inner[i + 1])); // the block: size word, count, key, next level
        u32(1);
        u64(key);
    }
    std::vector<uint8_t> stored = {'5', 'V', 'S', 'M'};
    const uint32_t sizes[] = {uint32_t(main.size()), 0, 0, 0};
    for (uint32_t v : sizes) stored.insert(stored.end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + 4);
    stored.insert(stored.end(), main.begin(), main.end());
    return stored;
}

int ReadSet(const std::vector<uint8_t>& stored, PropertySet& set) {
    MetaStream s;
    if (!s.Open(StreamOf(stored), MetaStream::eMode_Read, 0)) return eMetaOp_Fail;
    return Meta::PerformOperation(&set, SetDesc(), nullptr, MetaOperation_Serialize, &s);
}

} // namespace

TEST_F(PropertySetHostileTest, StoredSetsNamingEachOtherAsParentsAnswerAbsentAtOnce) {
    PutSet("a.prop", {"b.prop", "c.prop"});
    PutSet("b.prop", {"a.prop", "c.prop"});
    PutSet("c.prop", {"a.prop", "b.prop"}, 7, "there");
    Handle<PropertySet> a(ResourceAddress("a.prop"));
    ASSERT_TRUE(a.GetObject());
    int32_t v = -1;
    EXPECT_FALSE(a->GetKeyValue(Symbol("absent"), v, true));
    EXPECT_TRUE(a->GetKeyValue(Symbol("there"), v, true));
    EXPECT_EQ(v, 7);
    EXPECT_FALSE(a->HasKey(Symbol("absent"), true));
    Set<Symbol> keys;
    a->GetKeys(keys, true);
    EXPECT_EQ(keys.size(), 1u);
    Set<Handle<PropertySet>> parents;
    a->GetParents(parents, true);
    EXPECT_EQ(parents.size(), 3u); // b, c and, through them, a itself
    EXPECT_EQ(a->GetNumKeys(true), 1);
    EXPECT_FALSE(a->GetKeyDefiningHandle(Symbol("absent")).GetHandleObjectInfo());
}

TEST_F(PropertySetHostileTest, NestedSetsAreBoundedAndAHugeNestFailsFast) {
    struct Row {
        uint32_t levels;
        bool reads;
    } rows[] = {{2, true}, {16, true}, {17, false}, {52000, false}}; // the last: 2 MB of nesting
    for (const Row& row : rows) {
        SCOPED_TRACE(row.levels);
        PropertySet set;
        EXPECT_EQ(ReadSet(NestedSets(row.levels), set), row.reads ? eMetaOp_Succeed : eMetaOp_Fail);
        if (!row.reads) continue;
        // Every level is there, each moved into its key.
        PropertySet* at = &set;
        for (uint32_t i = 1; i < row.levels; ++i) {
            at = static_cast<PropertySet*>(at->GetKeyValuePtr(Symbol("k"), SetDesc(), false));
            ASSERT_TRUE(at) << i;
        }
        EXPECT_EQ(at->GetNumKeys(false), 0);
    }
}

TEST_F(PropertySetHostileTest, ASetStaysAliveWhileItsParentLoadsDuringAPurge) {
    test::TestGauge gauge;
    ResourceRuntimeHooks::SetHeapGauge(&gauge);
    PutSet("p.prop", {}, 5, "k");
    PutSet("c.prop", {"p.prop"});
    Handle<PropertySet> c(ResourceAddress("c.prop"));
    PropertySet* set = c.GetObject();
    ASSERT_TRUE(set);
    // Frames pass; then the heap runs short just as the parent must load.
    // Held, so the record outlives the purge (an idle record would be released with it).
    const HandleBase bystander(MakeLoaded("bystander.note", 1, 0));
    for (int i = 0; i < 5; ++i) HandleObjectInfo::AdvanceCacheFrame();
    sNow = 0.0;
    mCache->MakeRoom(); // starts the purge clock
    sNow = 10.0;
    gauge.mBudget = 1000;
    gauge.mBase = 999;
    int32_t v = -1;
    EXPECT_TRUE(set->GetKeyValue(Symbol("k"), v, true));
    EXPECT_EQ(v, 5);
    EXPECT_EQ(bystander.GetHandleObjectInfo()->GetObject(), nullptr) << "the purge ran";
    EXPECT_EQ(c.GetObject(), set) << "the asking set was not unloaded under itself";
    EXPECT_EQ(c.GetHandleObjectInfo()->GetLockCount(), 0);
    gauge.mBase = 0;
    ResourceRuntimeHooks::SetHeapGauge(nullptr);
}

TEST_F(PropertySetHostileTest, AMiddleParentLoadedAgainStillPassesGrandparentChangesOn) {
    PutSet("g.prop", {}, 1, "k");
    PutSet("m.prop", {"g.prop"});
    Handle<PropertySet> g(ResourceAddress("g.prop"));
    ASSERT_TRUE(g.GetObject());
    Listener listener;
    PropertySet child;
    ASSERT_TRUE(child.AddParent(Handle<PropertySet>(ResourceAddress("m.prop")), false));
    child.AddKeyCallback(Symbol("k"), MakeMethodCallback(&listener, &Listener::OnInt));
    int32_t v = 0;
    ASSERT_TRUE(child.GetKeyValue(Symbol("k"), v, true)); // loads m
    EXPECT_EQ(v, 1);

    // m goes and comes back through someone else's handle.
    Handle<PropertySet> m(ResourceAddress("m.prop"));
    ASSERT_TRUE(m.GetHandleObjectInfo()->Unload());
    ASSERT_TRUE(m.GetObject());

    g->SetKeyValue(Symbol("k"), int32_t(2), true);
    PropertySet::ProcessPendingChanges();
    EXPECT_EQ(listener.ints, std::vector<int>{2});
}

// A file may store a key under another type than its listeners take: a listener hears only
// values of its own type (a float read as a String would be followed as a pointer).
TEST_F(PropertySetHostileTest, AKeyOfAnotherTypeReachesNoListenerOfTheWrongType) {
    PropertySet set;
    Listener l;
    ASSERT_TRUE(set.AddKeyCallback(Symbol("k"), MakeMethodCallback(&l, &Listener::OnInt)));
    ASSERT_TRUE(set.AddKeyCallback(Symbol("k"), MakeMethodCallback(&l, &Listener::OnText)));

    set.SetKeyValue(Symbol("k"), 2.5f, true);
    PropertySet::ProcessPendingChanges();
    EXPECT_TRUE(l.ints.empty());
    EXPECT_TRUE(l.texts.empty());

    set.SetKeyValue(Symbol("k"), String("seven"), true);
    PropertySet::ProcessPendingChanges();
    EXPECT_TRUE(l.ints.empty());
    EXPECT_EQ(l.texts, (std::vector<String>{String("seven")}));

    set.SetKeyValue(Symbol("k"), int32_t(7), true);
    PropertySet::ProcessPendingChanges();
    EXPECT_EQ(l.ints, (std::vector<int>{7}));
    EXPECT_EQ(l.texts.size(), 1u);
}

TEST_F(PropertySetHostileTest, AddParentRefusesTheSharedEmptyRecordAndOtherClasses) {
    PropertySet set;
    HandleBase empty;
    empty.SetObjectByAddress(ResourceAddress(""), SetDesc());
    ASSERT_TRUE(empty.GetHandleObjectInfo()) << "the cache's shared empty record";
    EXPECT_FALSE(set.AddParent(Handle<PropertySet>(empty.GetHandleObjectInfo()), false));
    HandleBase note;
    note.SetObjectByAddress(ResourceAddress("x.note"), GetMetaClassDescription<test::Note>());
    ASSERT_TRUE(note.GetHandleObjectInfo());
    EXPECT_FALSE(set.AddParent(Handle<PropertySet>(note.GetHandleObjectInfo()), false));
    EXPECT_TRUE(set.GetParentList().empty());
    EXPECT_TRUE(set.AddParent(Handle<PropertySet>(ResourceAddress("fine.prop")), false));
}

TEST_F(PropertySetHostileTest, AStoredSetWithParentsIsExactlyTheseBytes) {
    PropertySet set;
    ASSERT_TRUE(set.AddParent(Handle<PropertySet>(ResourceAddress("base.prop")), false));
    ASSERT_TRUE(set.AddParent(Handle<PropertySet>(ResourceAddress("look.prop")), false));
    set.SetKeyValue(Symbol("k"), int32_t(5), true);
    set.mPropertyFlags = PropertySet::eNotInSavedGames;
    ByteBuilder main;
    main.U32(1)                                   // version
        .U32(0x200)                               // flags
        .U32(2)                                   // parents, in order, each a handle in a block
        .Block(ByteBuilder().Sym("base.prop"))
        .Block(ByteBuilder().Sym("look.prop"))
        .U32(1)                                   // one group: int
        .Sym("int")
        .Block(ByteBuilder().U32(1).Sym("k").U32(5));
    ByteBuilder stored;
    stored.Chars("5VSM").U32(uint32_t(main.Size())).U32(0).U32(0).U32(0).Bytes(main.Get());
    EXPECT_EQ(test::StoredBytes(&set, SetDesc()), stored.Get());

    PropertySet back;
    ASSERT_EQ(ReadSet(stored.Get(), back), eMetaOp_Succeed);
    ASSERT_EQ(back.GetParentList().size(), 2u);
    EXPECT_EQ(back.GetParentList()[0].GetObjectName(), Symbol("base.prop"));
    EXPECT_EQ(back.GetParentList()[1].GetObjectName(), Symbol("look.prop"));
    int32_t k = 0;
    EXPECT_TRUE(back.GetKeyValue(Symbol("k"), k, false));
    EXPECT_EQ(k, 5);
}
