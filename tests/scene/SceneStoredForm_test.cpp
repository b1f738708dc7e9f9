// The scene resource: its stored form, the agent records (transient ones, the by-name index,
// copies, inherited parents around writing), its operations, referenced scenes and the
// pending scene adds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "meta/FunctionImpl.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "scene/Scene.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"

using namespace scenetest;

namespace {

using AgentInfo = Scene::AgentInfo;
const Symbol kTransient("Scene: Transient");

MetaClassDescription* SceneClass() { return GetMetaClassDescription<Scene>(); }
MetaClassDescription* InfoClass() { return GetMetaClassDescription<AgentInfo>(); }
MetaClassDescription* SetClass() { return GetMetaClassDescription<PropertySet>(); }
uint64_t SceneHash() { return SceneClass()->GetNameSymbol().GetCRC(); }

AgentInfo* Record(Scene& scene, const char* name) {
    auto* info = new AgentInfo;
    info->mAgentName = name;
    info->mAgentNameSymbol = Symbol(name);
    EXPECT_TRUE(scene.AddAgentInfo(info));
    return info;
}

std::vector<std::string> Names(Scene& scene) {
    std::vector<std::string> names;
    for (AgentInfo* i = scene.mAgentList.GetHead(); i; i = Scene::AgentList::Next(i)) names.push_back(i->mAgentName);
    return names;
}

bool StoredHas(const std::vector<uint8_t>& bytes, Symbol name) {
    const uint64_t v = name.GetCRC();
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
    return std::search(bytes.begin(), bytes.end(), p, p + 8) != bytes.end();
}

class SceneStoredFormTest : public SceneFixture {
protected:
    // A property set held by a loaded cache record of that name.
    PropertySet* LoadedSet(const char* name, HandleObjectInfo** outRecord = nullptr) {
        auto* set = static_cast<PropertySet*>(SetClass()->NewObject());
        HandleObjectInfo* record = mCache->CreateHandleObjectInfo(ResourceAddress(name), set, SetClass()).get();
        if (outRecord) *outRecord = record;
        return set;
    }
    // A scene held by a loaded cache record of that name.
    Scene* LoadedScene(const char* name, HandleObjectInfo** outRecord) {
        auto* scene = static_cast<Scene*>(SceneClass()->NewObject());
        *outRecord = mCache->CreateHandleObjectInfo(ResourceAddress(name), scene, SceneClass()).get();
        return scene;
    }
};

TEST_F(SceneStoredFormTest, AnEmptySceneIs25BytesAndOneReferenceMakesIt41) {
    Scene empty;
    empty.mTimeScale = 2.0f; // neither is ever written
    empty.mbActive = true;
    const std::vector<uint8_t> emptyBytes = ByteBuilder().U8('0').U32(8).U32(0).U32(8).U32(0).U32(8).U32(0).Get();
    EXPECT_EQ(MainSectionOf(&empty, SceneClass()), emptyBytes);
    EXPECT_EQ(emptyBytes.size(), 25u);

    Scene referring;
    Handle<Scene> other(ResourceAddress("other.scene"));
    HandleObjectInfo* record = other.GetHandleObjectInfo();
    referring.mReferencedScenes.PushBack(HandleLock<Scene>(other));
    EXPECT_EQ(record->GetLockCount(), 1);
    const std::vector<uint8_t> bytes = ByteBuilder()
                                           .U8('0')
                                           .U32(8)
                                           .U32(0)
                                           .U32(24)
                                           .U32(1)
                                           .Sym("other.scene")
                                           .U64(SceneHash())
                                           .U32(8)
                                           .U32(0)
                                           .Get();
    EXPECT_EQ(MainSectionOf(&referring, SceneClass()), bytes);
    EXPECT_EQ(bytes.size(), 41u);
    {
        Scene read;
        read.mTimeScale = 3.0f;
        ASSERT_EQ(ReadSection(&read, SceneClass(), bytes), eMetaOp_Succeed);
        ASSERT_EQ(read.mReferencedScenes.GetSize(), 1);
        EXPECT_EQ(read.mReferencedScenes[0].GetHandleObjectInfo(), record);
        EXPECT_EQ(record->GetLockCount(), 2) << "one lock taken by the read element";
        EXPECT_EQ(read.mTimeScale, 3.0f);
        EXPECT_FALSE(read.mbActive);
    }
    EXPECT_EQ(record->GetLockCount(), 1);
}

TEST_F(SceneStoredFormTest, ReadingAppendsRecordsAndKeepsTheStoredName) {
    Scene source;
    source.mName = "Stored";
    source.mbHidden = true;
    Record(source, "b")->mAgentSceneProps.SetKeyValue<int32_t>(Symbol("x"), 4, true);
    Record(source, "c");
    const std::vector<uint8_t> bytes = MainSectionOf(&source, SceneClass());

    Scene read;
    Record(read, "a");
    ASSERT_EQ(ReadSection(&read, SceneClass(), bytes), eMetaOp_Succeed);
    EXPECT_EQ(Names(read), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(read.mAgentList.GetCount(), 3);
    EXPECT_EQ(read.mName, "Stored");
    EXPECT_TRUE(read.mbHidden);
    AgentInfo* b = read.FindAgentInfo(Symbol("b"));
    ASSERT_NE(b, nullptr);
    int32_t x = 0;
    EXPECT_TRUE(b->mAgentSceneProps.GetKeyValue(Symbol("x"), x, false));
    EXPECT_EQ(x, 4);
    String name("other name");
    EXPECT_EQ(Meta::PerformOperation(&read, SceneClass(), nullptr, MetaOperation_SetObjectName, &name),
              eMetaOp_Succeed);
    EXPECT_EQ(read.mName, "Stored");
}

TEST_F(SceneStoredFormTest, TransientRecordsLeaveTheListAndTheIndex) {
    PropertySet* transientParent = LoadedSet("transient.prop");
    transientParent->SetKeyValue<bool>(kTransient, true, true);
    Scene source;
    Record(source, "keep");
    Record(source, "t1")->mAgentSceneProps.SetKeyValue<bool>(kTransient, true, true);
    Record(source, "f")->mAgentSceneProps.SetKeyValue<bool>(kTransient, false, true);
    Record(source, "t2")->mAgentSceneProps.AddParent(Handle<PropertySet>(ResourceAddress("transient.prop")), false);
    Record(source, "n")->mAgentSceneProps.SetKeyValue<int32_t>(kTransient, 1, true);
    const std::vector<uint8_t> bytes = MainSectionOf(&source, SceneClass());

    Scene read;
    ASSERT_EQ(ReadSection(&read, SceneClass(), bytes), eMetaOp_Succeed);
    EXPECT_EQ(Names(read), (std::vector<std::string>{"keep", "f", "n"}));
    EXPECT_EQ(read.mAgentList.GetCount(), 3);
    for (const char* gone : {"t1", "t2"}) EXPECT_EQ(read.FindAgentInfo(Symbol(gone)), nullptr) << gone;
    for (const char* kept : {"keep", "f", "n"}) EXPECT_NE(read.FindAgentInfo(Symbol(kept)), nullptr) << kept;
}

// A transient record left out of the index for its name must not take the indexed one
// out with it.
TEST_F(SceneStoredFormTest, ATransientRecordOutsideTheIndexLeavesTheIndexedOneThere) {
    Scene source;
    Record(source, "twin");
    Record(source, "twin")->mAgentSceneProps.SetKeyValue<bool>(kTransient, true, true);
    Scene read;
    ASSERT_EQ(ReadSection(&read, SceneClass(), MainSectionOf(&source, SceneClass())), eMetaOp_Succeed);
    ASSERT_EQ(read.mAgentList.GetCount(), 1);
    AgentInfo* indexed = read.FindAgentInfo(Symbol("twin"));
    EXPECT_EQ(indexed, read.mAgentList.GetHead());
}

TEST_F(SceneStoredFormTest, ARecordWhoseSetCannotBeReadStaysListed) {
    Scene source;
    Record(source, "r")->mAgentSceneProps.SetKeyValue<int32_t>(Symbol("x"), 1, true);
    std::vector<uint8_t> bytes = MainSectionOf(&source, SceneClass());
    // '0', name block, references block, agent block size and count, the record's name
    // block (4 + 4 + 1), its set's block size, then the set's version word.
    const size_t version = 1 + 8 + 8 + 8 + 9 + 4;
    ASSERT_EQ(bytes[version], 1u);
    bytes[version] = 2;
    Scene read;
    EXPECT_EQ(ReadSection(&read, SceneClass(), bytes), eMetaOp_Fail);
    EXPECT_EQ(Names(read), (std::vector<std::string>{"r"}));
    EXPECT_NE(read.FindAgentInfo(Symbol("r")), nullptr);
}

// The records after a failed one are not read: a damaged count would otherwise make one
// record per byte left, each a whole property set.
TEST_F(SceneStoredFormTest, ReadingStopsAtTheFirstRecordThatFails) {
    Scene source;
    Record(source, "r")->mAgentSceneProps.SetKeyValue<int32_t>(Symbol("x"), 1, true);
    Record(source, "s");
    Record(source, "t");
    std::vector<uint8_t> bytes = MainSectionOf(&source, SceneClass());
    const size_t version = 1 + 8 + 8 + 8 + 9 + 4; // as above: the first record's set version
    ASSERT_EQ(bytes[version], 1u);
    bytes[version] = 2;
    Scene read;
    EXPECT_EQ(ReadSection(&read, SceneClass(), bytes), eMetaOp_Fail);
    EXPECT_EQ(Names(read), (std::vector<std::string>{"r"}));
    EXPECT_EQ(read.FindAgentInfo(Symbol("s")), nullptr);
}

TEST_F(SceneStoredFormTest, TheNameSymbolIsRecomputedAtEachSerialise) {
    Scene scene;
    AgentInfo* info = Record(scene, "old");
    info->mAgentName = "new";
    MainSectionOf(&scene, SceneClass());
    EXPECT_EQ(info->mAgentNameSymbol, Symbol("new"));
}

TEST_F(SceneStoredFormTest, ACopiedRecordTakesTheWholeSetAndOneMoreReferenceOnEachHandle) {
    Scene scene;
    HandleObjectInfo* parentRecord = nullptr;
    LoadedSet("parent.prop", &parentRecord);
    AgentInfo* info = Record(scene, "hero");
    info->mAgentSceneProps.SetKeyValue<int32_t>(Symbol("hp"), 9, true);
    info->mAgentSceneProps.AddParent(Handle<PropertySet>(parentRecord), false);
    info->mhRuntimeProps = Handle<PropertySet>(ResourceAddress("t.prop"));
    info->mhOriginScene = Handle<Scene>(ResourceAddress("origin.scene"));
    scene.IndexAgentInfos();
    HandleObjectInfo* t = info->mhRuntimeProps.GetHandleObjectInfo();
    HandleObjectInfo* o = info->mhOriginScene.GetHandleObjectInfo();
    const int32_t tCount = t->GetHandleCount(), oCount = o->GetHandleCount();

    auto* copy = static_cast<AgentInfo*>(InfoClass()->NewObject());
    ASSERT_NE(copy, nullptr);
    InfoClass()->DestroyObject(copy);
    InfoClass()->CopyConstructObject(copy, info);
    EXPECT_EQ(copy->mAgentName, "hero");
    EXPECT_EQ(copy->mAgentNameSymbol, Symbol("hero"));
    int32_t hp = 0;
    EXPECT_TRUE(copy->mAgentSceneProps.GetKeyValue(Symbol("hp"), hp, false));
    EXPECT_EQ(hp, 9);
    EXPECT_TRUE(copy->mAgentSceneProps.IsParentOrSelf(Handle<PropertySet>(parentRecord), false));
    EXPECT_EQ(t->GetHandleCount(), tCount + 1);
    EXPECT_EQ(o->GetHandleCount(), oCount + 1);
    EXPECT_EQ(copy->mpPrev, nullptr);
    EXPECT_EQ(copy->mpNext, nullptr);
    EXPECT_FALSE(static_cast<IntrusiveSetHook<Scene::AgentIndexTag>*>(copy)->is_linked());
    EXPECT_EQ(scene.FindAgentInfo(Symbol("hero")), info);
    InfoClass()->DeleteObject(copy);
    EXPECT_EQ(t->GetHandleCount(), tCount);
    EXPECT_EQ(o->GetHandleCount(), oCount);
}

// A value type whose read sets a watched key, to see when the change is delivered.
struct ChangeProbe {
    int32_t mValue = 0;
    static PropertySet* spWatched;
    static int sDelivered;
    static std::vector<int> sDeliveredWhenRead;
    GE_META_CLASS("SceneTest::ChangeProbe", 0);
};
PropertySet* ChangeProbe::spWatched = nullptr;
int ChangeProbe::sDelivered = 0;
std::vector<int> ChangeProbe::sDeliveredWhenRead;

int ProbeSerialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* s = static_cast<MetaStreamInterface*>(arg);
    auto* probe = static_cast<ChangeProbe*>(obj);
    if (!s->Serialize4Bytes(&probe->mValue)) return eMetaOp_Fail;
    if (s->IsRead() && ChangeProbe::spWatched) {
        ChangeProbe::spWatched->SetKeyValue<int32_t>(Symbol("probe"), probe->mValue, true);
        ChangeProbe::sDeliveredWhenRead.push_back(ChangeProbe::sDelivered);
    }
    return eMetaOp_Succeed;
}
void ChangeProbe::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, ChangeProbe, mValue, 0);
    d.InstallOperation(MetaOperation_Serialize, &ProbeSerialize);
    d.mMinStoredSize = 4;
}
void OnProbe(int32_t) { ++ChangeProbe::sDelivered; }

TEST_F(SceneStoredFormTest, ChangesRaisedWhileRecordsAreReadArriveWhenTheOutermostBatchCloses) {
    Scene source;
    ChangeProbe probe;
    probe.mValue = 5;
    Record(source, "a")->mAgentSceneProps.SetKeyValue(Symbol("p"), probe, true);
    Record(source, "b")->mAgentSceneProps.SetKeyValue(Symbol("p"), probe, true);
    const std::vector<uint8_t> bytes = MainSectionOf(&source, SceneClass());

    PropertySet watched;
    watched.AddKeyCallback(Symbol("probe"), MakeFunctionCallback(&OnProbe));
    ChangeProbe::spWatched = &watched;
    ChangeProbe::sDelivered = 0;
    ChangeProbe::sDeliveredWhenRead.clear();
    {
        Scene read;
        ASSERT_EQ(ReadSection(&read, SceneClass(), bytes), eMetaOp_Succeed);
        EXPECT_EQ(ChangeProbe::sDeliveredWhenRead, (std::vector<int>{0, 0}));
        EXPECT_EQ(ChangeProbe::sDelivered, 1);
    }
    watched.SetKeyValue<int32_t>(Symbol("probe"), 0, true);
    PropertySet::ProcessPendingChanges();
    ChangeProbe::sDelivered = 0;
    {
        PropertySet::ChangeBatch outer;
        Scene read;
        ASSERT_EQ(ReadSection(&read, SceneClass(), bytes), eMetaOp_Succeed);
        EXPECT_EQ(ChangeProbe::sDelivered, 0) << "an outer batch holds them back";
    }
    EXPECT_EQ(ChangeProbe::sDelivered, 1);
    ChangeProbe::spWatched = nullptr;
}

// origin chain: B.hero -> A.hero -> C.hero, each set flagged as scene agent properties.
TEST_F(SceneStoredFormTest, InheritedParentsAreLeftOutOfTheBytesAndGivenBackDownTheChain) {
    HandleObjectInfo *recordA = nullptr, *recordC = nullptr;
    Scene* a = LoadedScene("a.scene", &recordA);
    Scene* c = LoadedScene("c.scene", &recordC);
    AgentInfo* heroC = Record(*c, "hero");
    heroC->mAgentSceneProps.mPropertyFlags |= PropertySet::eSceneAgentProps;
    c->IndexAgentInfos();
    AgentInfo* heroA = Record(*a, "hero");
    heroA->mAgentSceneProps.mPropertyFlags |= PropertySet::eSceneAgentProps;
    heroA->mhOriginScene = Handle<Scene>(recordC);
    a->IndexAgentInfos();
    ASSERT_TRUE(heroA->mAgentSceneProps.AddParent(heroC->mAgentSceneProps.GetOwnerHandle(), false));

    HandleObjectInfo* inheritedRecord = nullptr;
    LoadedSet("inherited.prop", &inheritedRecord)->mPropertyFlags |= PropertySet::eSceneAgentProps;
    LoadedSet("module.prop");
    Scene b;
    AgentInfo* heroB = Record(b, "hero");
    heroB->mhOriginScene = Handle<Scene>(recordA);
    PropertySet& setB = heroB->mAgentSceneProps;
    ASSERT_TRUE(setB.AddParent(heroA->mAgentSceneProps.GetOwnerHandle(), false));
    ASSERT_TRUE(setB.AddParent(Handle<PropertySet>(inheritedRecord), false));
    ASSERT_TRUE(setB.AddParent(Handle<PropertySet>(ResourceAddress("module.prop")), false));

    const std::vector<uint8_t> bytes = MainSectionOf(&b, SceneClass());
    EXPECT_TRUE(StoredHas(bytes, Symbol("module.prop")));
    EXPECT_FALSE(StoredHas(bytes, Symbol("inherited.prop")));
    Scene read;
    ASSERT_EQ(ReadSection(&read, SceneClass(), bytes), eMetaOp_Succeed);
    ASSERT_NE(read.mAgentList.GetHead(), nullptr);
    EXPECT_EQ(read.mAgentList.GetHead()->mAgentSceneProps.GetParentList().size(), 1u) << "only module.prop";

    // Each record of the chain has the next one's set as a parent again.
    EXPECT_TRUE(setB.IsParentOrSelf(heroA->mAgentSceneProps.GetOwnerHandle(), false));
    EXPECT_TRUE(setB.IsParentOrSelf(Handle<PropertySet>(ResourceAddress("module.prop")), false));
    EXPECT_TRUE(heroA->mAgentSceneProps.IsParentOrSelf(heroC->mAgentSceneProps.GetOwnerHandle(), false));
    EXPECT_TRUE(heroC->mAgentSceneProps.GetParentList().empty());
}

TEST_F(SceneStoredFormTest, ScenesNamingEachOtherAsOriginsStillWrite) {
    HandleObjectInfo *recordA = nullptr, *recordB = nullptr;
    Scene* a = LoadedScene("a.scene", &recordA);
    Scene* b = LoadedScene("b.scene", &recordB);
    AgentInfo* heroA = Record(*a, "hero");
    AgentInfo* heroB = Record(*b, "hero");
    heroA->mhOriginScene = Handle<Scene>(recordB);
    heroB->mhOriginScene = Handle<Scene>(recordA);
    heroA->mAgentSceneProps.mPropertyFlags |= PropertySet::eSceneAgentProps;
    heroB->mAgentSceneProps.mPropertyFlags |= PropertySet::eSceneAgentProps;
    a->IndexAgentInfos();
    b->IndexAgentInfos();
    Scene read;
    ASSERT_EQ(ReadSection(&read, SceneClass(), MainSectionOf(b, SceneClass())), eMetaOp_Succeed);
    EXPECT_EQ(read.mAgentList.GetCount(), 1);
    EXPECT_TRUE(heroB->mAgentSceneProps.IsParentOrSelf(heroA->mAgentSceneProps.GetOwnerHandle(), false));
    // The scenes die with the cache; the sets' records are theirs.
    heroA->mAgentSceneProps.ClearParents();
    heroB->mAgentSceneProps.ClearParents();
}

TEST_F(SceneStoredFormTest, NameLengthHandleAndPreloadOperations) {
    Scene scene;
    String name;
    EXPECT_EQ(Meta::PerformOperation(&scene, SceneClass(), nullptr, MetaOperation_GetObjectName, &name), eMetaOp_Succeed);
    EXPECT_EQ(name, "Scene: ");
    scene.mName = "Bar";
    EXPECT_EQ(Meta::PerformOperation(&scene, SceneClass(), nullptr, MetaOperation_GetObjectName, &name), eMetaOp_Succeed);
    EXPECT_EQ(name, "Scene: Bar");
    float length = 0.0f;
    EXPECT_EQ(Meta::PerformOperation(&scene, SceneClass(), nullptr, MetaOperation_GetLength, &length), eMetaOp_Succeed);
    EXPECT_EQ(length, 1.0f);
    EXPECT_EQ(Meta::PerformOperation(&scene, SceneClass(), nullptr, MetaOperation_SetupChoreResource, nullptr),
              eMetaOp_Succeed);

    Handle<Scene> own(ResourceAddress("bar.scene"));
    EXPECT_EQ(Meta::PerformOperation(&scene, SceneClass(), nullptr, MetaOperation_AttachToHandle,
                                     own.GetHandleObjectInfo()),
              eMetaOp_Succeed);
    Handle<Scene> out;
    EXPECT_EQ(scene.GetHandle(out).GetHandleObjectInfo(), own.GetHandleObjectInfo());

    // Operation 54 preloads each record's set: its parents load.
    PropertySet stored;
    stored.SetKeyValue<int32_t>(Symbol("k"), 1, true);
    const std::vector<uint8_t> prop = StreamBytesOf(&stored, SetClass());
    mGame->Put("p1.prop", prop);
    mGame->Put("p2.prop", prop);
    Handle<PropertySet> p1(ResourceAddress("p1.prop")), p2(ResourceAddress("p2.prop"));
    Record(scene, "one")->mAgentSceneProps.AddParent(p1, false);
    Record(scene, "two")->mAgentSceneProps.AddParent(p2, false);
    EXPECT_FALSE(p1.GetHandleObjectInfo()->HasFlags(HandleObjectInfo::Loaded));
    float priority = 1.0f;
    EXPECT_EQ(Meta::PerformOperation(&scene, SceneClass(), nullptr, MetaOperation_PreloadDependantResources, &priority),
              eMetaOp_Succeed);
    for (Handle<PropertySet>* h : {&p1, &p2})
        EXPECT_TRUE(h->GetHandleObjectInfo()->HasFlags(HandleObjectInfo::Loaded | HandleObjectInfo::Preloading));
    scene.ClearAgentInfos();
}

TEST_F(SceneStoredFormTest, ReferencedScenesHoldOneLockPerElement) {
    Handle<Scene> x(ResourceAddress("x.scene")), y(ResourceAddress("y.scene"));
    HandleObjectInfo* rx = x.GetHandleObjectInfo();
    HandleObjectInfo* ry = y.GetHandleObjectInfo();
    DCArray<HandleLock<Scene>> refs;
    ContainerInterface& c = refs;
    HandleLock<Scene> lx(x), ly(y);
    c.AddElement(0, nullptr, &lx, nullptr);
    c.AddElement(1, nullptr, &ly, nullptr);
    c.AddElement(0, nullptr, &ly, nullptr); // y, x, y
    EXPECT_EQ(rx->GetLockCount(), 2);
    EXPECT_EQ(ry->GetLockCount(), 3);
    {
        DCArray<HandleLock<Scene>> copy(refs);
        EXPECT_EQ(ry->GetLockCount(), 5);
        DCArray<HandleLock<Scene>> assigned;
        assigned.PushBack(lx);
        assigned = refs;
        EXPECT_EQ(rx->GetLockCount(), 4);
        EXPECT_EQ(ry->GetLockCount(), 7);
    }
    c.SetElement(0, nullptr, nullptr, nullptr); // empty, unlocked
    EXPECT_TRUE(refs[0].IsEmpty());
    EXPECT_EQ(ry->GetLockCount(), 2);
    c.RemoveElement(0);
    EXPECT_EQ(refs.GetSize(), 2);
    EXPECT_EQ(rx->GetLockCount(), 2);
    EXPECT_EQ(ry->GetLockCount(), 2);
    c.RemoveElement(0);
    EXPECT_EQ(rx->GetLockCount(), 1);
    EXPECT_EQ(ry->GetLockCount(), 2);
    c.ClearElements();
    EXPECT_EQ(rx->GetLockCount(), 1);
    EXPECT_EQ(ry->GetLockCount(), 1);
}

TEST_F(SceneStoredFormTest, AScenePendingAddIsTakenOnceAndAFullArrayOfFourGrowsToEight) {
    DCArray<Scene::AddSceneInfo>& pending = Scene::GetPendingAdds();
    { DCArray<Scene::AddSceneInfo> earlier(std::move(pending)); } // start without storage, however often run
    ASSERT_EQ(pending.GetCapacity(), 0);
    EXPECT_TRUE(Scene::RequestAdd(ResourceAddress("one.scene"), "first"));
    EXPECT_FALSE(Scene::RequestAdd(ResourceAddress("one.scene"), "second"));
    ASSERT_EQ(pending.GetSize(), 1);
    EXPECT_EQ(pending[0].mScript, "first");
    for (const char* name : {"two.scene", "three.scene", "four.scene"}) EXPECT_TRUE(Scene::RequestAdd(ResourceAddress(name), ""));
    EXPECT_EQ(pending.GetCapacity(), 4);
    EXPECT_TRUE(Scene::RequestAdd(ResourceAddress("five.scene"), ""));
    EXPECT_EQ(pending.GetCapacity(), 8);
    EXPECT_EQ(pending.GetSize(), 5);
    EXPECT_TRUE(pending[4].mScript.empty());
    { DCArray<Scene::AddSceneInfo> done(std::move(pending)); }
}

TEST_F(SceneStoredFormTest, AScenePassesThroughAJsonDocument) {
    Scene source;
    source.mName = "Json";
    source.mReferencedScenes.PushBack(HandleLock<Scene>(Handle<Scene>(ResourceAddress("other.scene"))));
    Record(source, "a")->mAgentSceneProps.SetKeyValue<int32_t>(Symbol("x"), 2, true);
    Record(source, "b");
    Scene back;
    JsonRoundTrip(&source, &back, SceneClass());
    EXPECT_EQ(Names(back), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(MainSectionOf(&back, SceneClass()), MainSectionOf(&source, SceneClass()));
}

} // namespace
