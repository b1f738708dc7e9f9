// The dialog graph resource: stored form, reflection operations, the global list and the
// graph's language database.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chore/Chore.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "dialog/DlgClassRegistry.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgNodeKinds.h"
#include "dialog/support/DlgGraphFixture.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaFlags.h"
#include "meta/support/ByteBuilder.h"
#include "scene/support/SceneStreams.h"
#include "stream/AsyncStreamManager.h"
#include "stream/ResourceAddress.h"
#include "text/LanguageDB.h"

namespace dlgresourcetest {

// Scoped here: the graph builders stay out of the neighbours' names in a unity batch.
using namespace dlgtest;

class DlgGraphResource : public GraphWorld {};

// One member's stored bytes as the default serialiser writes them: in a block unless the
// type is stored bare.
void DlgResMember(ByteBuilder& out, void* obj, MetaClassDescription* desc) {
    ByteBuilder bytes;
    bytes.Bytes(MainSectionOf(obj, desc));
    if (desc->mFlags & MetaFlag_NoBlock) out.Bytes(bytes.Get());
    else out.Block(bytes);
}

// A small graph: folder "main" whose chain is Start "s" -> Exchange "talk" (one line),
// and folder "aside" holding one Marker chain.
Dlg* DlgResSample() {
    Dlg* g = NewGraph();
    g->mName = "sample.dlog";
    auto* start = AddNode<DlgNodeStart>(*g, "s");
    auto* talk = AddNode<DlgNodeExchange>(*g, "talk");
    const int32_t key = talk->GetLines().GetNextUniqueID(true);
    talk->GetLines().mLines[key].mLangResProxy = LanguageResProxy(7);
    talk->mEntries.EmplaceBack(DlgNodeExchange::Entry{key, 1});
    auto* mark = AddNode<DlgNodeMarker>(*g, "mark");
    AddFolder(*g, "main", {"s"});
    AddFolder(*g, "aside", {"mark"});
    Chain(Id("s.chain"), {start, talk});
    Chain(Id("mark.chain"), {mark});
    return g;
}

uint32_t DlgResCrc(Dlg* g) {
    MetaObjectCrcArgs args;
    EXPECT_EQ(Meta::PerformOperation(g, GraphClass(), nullptr, MetaOperation_ObjectCrc, &args), eMetaOp_Succeed);
    return args.mCrc;
}

TEST_F(DlgGraphResource, AnEmptyGraphStoresItsMembersThenTwoZeroCounts) {
    mHost.SetProjectID(9); // what ProjectSetID does
    Dlg* g = NewGraph();
    EXPECT_EQ(g->mProjectID, 9u);
    EXPECT_EQ(g->mVersion, 1);
    EXPECT_TRUE(g->mDlgObjID.IsNull());

    ByteBuilder expected;
    DlgResMember(expected, static_cast<DlgObjIDOwner*>(g), ::GetMetaClassDescription<DlgObjIDOwner>());
    DlgResMember(expected, static_cast<TaskOwner*>(g), ::GetMetaClassDescription<TaskOwner>());
    DlgResMember(expected, &g->mName, ::GetMetaClassDescription<String>());
    DlgResMember(expected, &g->mVersion, ::GetMetaClassDescription<int32_t>());
    DlgResMember(expected, &g->mDefFolderID, ::GetMetaClassDescription<DlgObjID>());
    DlgResMember(expected, &g->mLangDB, ::GetMetaClassDescription<LanguageDB>());
    DlgResMember(expected, &g->mProjectID, ::GetMetaClassDescription<MetaULong>());
    DlgResMember(expected, &g->mResourceLocationID, ::GetMetaClassDescription<Symbol>());
    DlgResMember(expected, &g->mChronology, ::GetMetaClassDescription<int32_t>());
    DlgResMember(expected, &g->mFlags, ::GetMetaClassDescription<Flags>());
    DlgResMember(expected, &g->mDependencies, ::GetMetaClassDescription<DependencyLoader<1>>());
    expected.U32(0).U32(0);
    EXPECT_EQ(MainSectionOf(g, GraphClass()), expected.Get());
    DeleteGraph(g);
}

TEST_F(DlgGraphResource, AStoredGraphReadsBackWithTheSameCrcAndIndexes) {
    Dlg* g = DlgResSample();
    int result = 0;
    Dlg* back = Reread(*g, &result);
    EXPECT_EQ(result, eMetaOp_Succeed);
    ASSERT_EQ(back->mFolders.GetSize(), 2);
    ASSERT_EQ(back->mNodes.GetSize(), 3);
    EXPECT_EQ(back->mNodes[1]->GetMetaClassDescription(), ::GetMetaClassDescription<DlgNodeExchange>());
    EXPECT_EQ(DlgResCrc(back), DlgResCrc(g));
    EXPECT_EQ(MainSectionOf(back, GraphClass()), MainSectionOf(g, GraphClass()));
    EXPECT_EQ(back->FindNode(Id("talk")), back->mNodes[1].get());
    EXPECT_EQ(back->FindNodeByName(Symbol("mark")), back->mNodes[2].get());
    EXPECT_EQ(back->GetFolder(1)->GetChild(0)->GetType(), 105);
    Dlg* json = NewGraph();
    scenetest::JsonRoundTrip(g, json, GraphClass());
    EXPECT_EQ(MainSectionOf(json, GraphClass()), MainSectionOf(g, GraphClass()));
    DeleteGraph(json);

    // Reading a second graph into the same object keeps only the second one.
    Dlg* other = NewGraph();
    AddFolder(*other, "only", {"x"});
    Chain(Id("x.chain"), {AddNode<DlgNodeExit>(*other, "x")});
    EXPECT_EQ(ReadSection(back, GraphClass(), MainSectionOf(other, GraphClass())), eMetaOp_Succeed);
    EXPECT_EQ(back->mFolders.GetSize(), 1);
    ASSERT_EQ(back->mNodes.GetSize(), 1);
    EXPECT_EQ(back->FindNode(Id("talk")), nullptr);
    EXPECT_EQ(back->FindNodeByName(Symbol("s")), nullptr);
    EXPECT_EQ(back->FindNode(Id("x")), back->mNodes[0].get());
    DlgNode* parentNode = nullptr;
    DlgFolder* parentFolder = nullptr;
    EXPECT_FALSE(back->FindParent(Id("s.chain"), parentNode, parentFolder));
    EXPECT_TRUE(back->FindParent(Id("x.chain"), parentNode, parentFolder));
    EXPECT_EQ(parentFolder, back->GetFolder(0));
    for (Dlg* d : {g, back, other}) DeleteGraph(d);
}

TEST_F(DlgGraphResource, OperationsVisitFoldersAndNodesInTheirOrder) {
    Dlg* g = DlgResSample();
    // The CRC folds the members, then each folder, then each node's members.
    MetaObjectCrcArgs expected;
    Meta::MetaOperation_ObjectCrc(g, GraphClass(), nullptr, &expected);
    for (Ptr<DlgFolder>& f : g->mFolders)
        Meta::PerformOperation(f.get(), ::GetMetaClassDescription<DlgFolder>(), nullptr, MetaOperation_ObjectCrc,
                               &expected);
    for (Ptr<DlgNode>& n : g->mNodes)
        Meta::MetaOperation_ObjectCrc(n->GetObjectPtr(), n->GetMetaClassDescription(), nullptr, &expected);
    EXPECT_EQ(DlgResCrc(g), expected.mCrc);

    // Preloading reaches the nodes: the exchange starts reading its chore.
    Chore chore;
    mGame->Put("talk.chore", scenetest::StreamBytesOf(&chore, ::GetMetaClassDescription<Chore>()));
    auto* talk = static_cast<DlgNodeExchange*>(g->mNodes[1].get());
    talk->mhChore = Handle<Chore>(ResourceAddress("talk.chore"));
    HandleObjectInfo* record = talk->mhChore.GetHandleObjectInfo();
    ASSERT_NE(record, nullptr);
    float priority = 0.5f;
    EXPECT_EQ(Meta::PerformOperation(g, GraphClass(), nullptr, MetaOperation_PreloadDependantResources, &priority),
              eMetaOp_Succeed);
    EXPECT_TRUE(record->HasFlags(HandleObjectInfo::Preloading | HandleObjectInfo::Loaded));
    AsyncStreamManager::GetInstance()->WaitForRequest(record->GetAsyncRequest());

    // Collecting reaches the nodes before the folders, unlike the stored order.
    std::vector<Symbol> symbols;
    MetaCollectObjectsArgs collect;
    collect.mpWantedType = ::GetMetaClassDescription<Symbol>();
    collect.mpContext = &symbols;
    collect.mpCollect = [](void* context, void* obj, MetaClassDescription*) {
        static_cast<std::vector<Symbol>*>(context)->push_back(*static_cast<Symbol*>(obj));
    };
    EXPECT_EQ(Meta::PerformOperation(g, GraphClass(), nullptr, MetaOperation_CollectObjectsOfType, &collect),
              eMetaOp_Succeed);
    const auto node = std::find(symbols.begin(), symbols.end(), Symbol("mark"));
    const auto folder = std::find(symbols.begin(), symbols.end(), Symbol("main"));
    ASSERT_NE(node, symbols.end());
    ASSERT_NE(folder, symbols.end());
    EXPECT_LT(node, folder);

    // Naming sets mName.
    String name("renamed.dlog");
    EXPECT_EQ(Meta::PerformOperation(g, GraphClass(), nullptr, MetaOperation_SetObjectName, &name), eMetaOp_Succeed);
    EXPECT_EQ(std::string(g->mName), "renamed.dlog");
    DeleteGraph(g);
}

TEST_F(DlgGraphResource, AFolderChildIsAChainHeadOfItsOwnKind) {
    DlgFolderChild child;
    EXPECT_EQ(child.GetType(), 105);
    EXPECT_EQ(std::string(child.GetNamePrefix()), "Chain:");
    ASSERT_NE(child.GetTypeSymbol(), nullptr);
    EXPECT_EQ(child.GetTypeSymbol()->mName, Symbol());
    EXPECT_EQ(child.GetTypeSymbol()->mType, 0);
    EXPECT_EQ(child.GetTypeSymbol()->mClassFlags, 0u);
    DlgFolder folder;
    EXPECT_EQ(folder.GetChildMetaClassDescription(), ::GetMetaClassDescription<DlgFolderChild>());
}

TEST_F(DlgGraphResource, TheGlobalListHoldsLiveGraphsInConstructionOrder) {
    const int32_t before = Dlg::GetList().GetCount();
    Dlg* a = NewGraph();
    Dlg* b = NewGraph();
    EXPECT_EQ(Dlg::GetList().GetCount(), before + 2);
    EXPECT_EQ(Dlg::GetList().GetTail(), b);
    EXPECT_EQ(Dlg::List::Prev(b), a);
    // Both answer the embedded database: the first made wins for a shared one.
    EXPECT_EQ(Dlg::FindByLangDB(&a->mLangDB), a);
    EXPECT_EQ(Dlg::FindByLangDB(&b->mLangDB), b);
    LanguageDB stray;
    EXPECT_EQ(Dlg::FindByLangDB(&stray), nullptr);
    DeleteGraph(a);
    EXPECT_EQ(Dlg::GetList().GetCount(), before + 1);
    EXPECT_EQ(Dlg::FindByLangDB(&b->mLangDB), b);
    DeleteGraph(b);
}

// A member failure answers 0 and the folders and nodes after it are still read.
TEST_F(DlgGraphResource, AFailedMemberAnswers0ButFoldersAndNodesStillRead) {
    Dlg* g = DlgResSample();
    DCArray<String> names;
    names.PushBack(String("zz_dep_name.prop"));
    g->mDependencies.SetResNames(names);
    std::vector<uint8_t> bytes = MainSectionOf(g, GraphClass());
    // The list's count becomes larger than its block could hold.
    const std::vector<uint8_t> pattern = ByteBuilder().U32(1).Str("zz_dep_name.prop").Get();
    auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    ASSERT_NE(at, bytes.end());
    at[0] = 0xff;
    at[1] = 0xff;
    Dlg* back = NewGraph();
    EXPECT_EQ(ReadSection(back, GraphClass(), bytes), eMetaOp_Fail);
    EXPECT_EQ(back->mFolders.GetSize(), 2);
    EXPECT_EQ(back->mNodes.GetSize(), 3);
    EXPECT_NE(back->FindNode(Id("talk")), nullptr);
    DeleteGraph(back);
    DeleteGraph(g);
}

std::vector<std::string> DlgResDlgSystemLines() {
    std::vector<std::string> lines;
    for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i) {
        const ConsoleBase::Line line = GetEngineConsole()->GetLine(i);
        if (line.mChannel == "Dlg System") lines.push_back(line.mText.c_str());
    }
    return lines;
}

// Damaged node and folder sections: each read answers 0 and keeps nothing it could not
// read; an unknown or wrong class is named once.
TEST_F(DlgGraphResource, DamagedNodeAndFolderSectionsFailTheRead) {
    Dlg* empty = NewGraph();
    std::vector<uint8_t> members = MainSectionOf(empty, GraphClass());
    members.resize(members.size() - 8); // without the two counts
    DeleteGraph(empty);
    Dlg* one = NewGraph();
    AddNode<DlgNodeExit>(*one, "x");
    std::vector<uint8_t> exitNode = MainSectionOf(one, GraphClass());
    exitNode.erase(exitNode.begin(), exitNode.begin() + long(members.size() + 8)); // the node's bytes
    DeleteGraph(one);
    exitNode.erase(exitNode.begin(), exitNode.begin() + 8); // without its class Symbol

    struct Case {
        const char* what;
        std::vector<uint8_t> tail;
        int nodes;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"4-billion folders", ByteBuilder().U32(0xffffffffu).Get(), 0, nullptr},
        {"more folders than bytes", ByteBuilder().U32(1000).U32(0).Get(), 0, nullptr},
        {"4-billion nodes", ByteBuilder().U32(0).U32(0xfffffff0u).Get(), 0, nullptr},
        {"unknown class", ByteBuilder().U32(0).U32(1).U64(0xbadc1a55ull).Bytes(exitNode).Get(), 0,
         "Stored node of class 00000000badc1a55 is not a DlgNode"},
        {"a class that is not a node", ByteBuilder().U32(0).U32(1).Sym("DlgFolderChild").Bytes(exitNode).Get(), 0,
         "Stored node of class DlgFolderChild is not a DlgNode"},
        {"a good node, then an unknown one",
         ByteBuilder().U32(0).U32(2).Sym("DlgNodeExit").Bytes(exitNode).U64(0xbadc1a55ull).Bytes(exitNode).Get(), 1,
         "Stored node of class 00000000badc1a55 is not a DlgNode"},
        {"a truncated node", ByteBuilder().U32(0).U32(1).Sym("DlgNodeExit").U32(4).Get(), 0, nullptr},
    };
    ::GetMetaClassDescription<DlgNodeExit>();
    ::GetMetaClassDescription<DlgFolderChild>();
    ASSERT_TRUE(CreateEngineConsole(false));
    for (const Case& c : cases) {
        GetEngineConsole()->ClearLines();
        std::vector<uint8_t> bytes = members;
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        Dlg* g = NewGraph();
        EXPECT_EQ(ReadSection(g, GraphClass(), bytes), eMetaOp_Fail) << c.what;
        EXPECT_EQ(g->mFolders.GetSize(), 0) << c.what;
        EXPECT_EQ(g->mNodes.GetSize(), c.nodes) << c.what;
        if (c.nodes) {
            EXPECT_EQ(g->FindNode(Id("x")), g->mNodes[0].get()) << c.what;
        }
        if (c.line) {
            EXPECT_EQ(DlgResDlgSystemLines(), std::vector<std::string>{c.line}) << c.what;
        }
        DeleteGraph(g);
    }
    DestroyEngineConsole();
}

// ---- languages

// A stored language database with one record of id holding text.
std::vector<uint8_t> DlgResLangDBFile(uint32_t id, const char* text) {
    LanguageDB db;
    LanguageRes& res = db.mLanguageResources[MetaULong(id)];
    res.mID = id;
    res.mLocalData.PushBack(LanguageResLocal{"", text, {}});
    std::vector<uint8_t> bytes = scenetest::StreamBytesOf(&db, ::GetMetaClassDescription<LanguageDB>());
    return bytes;
}

class DlgGraphLanguages : public GraphWorld {
protected:
    // Stores a graph named name (flags as given, one embedded record 1) and loads it.
    Handle<Dlg> Store(const char* name, uint32_t flags) {
        Dlg* g = NewGraph();
        g->mName = name;
        g->mFlags.mFlags = flags;
        LanguageRes& res = g->mLangDB.mLanguageResources[MetaULong(1)];
        res.mID = 1;
        mGame->Put(name, scenetest::StreamBytesOf(g, GraphClass()));
        DeleteGraph(g);
        return Handle<Dlg>(ResourceAddress(name));
    }
};

TEST_F(DlgGraphLanguages, WithFlag4TheGraphReadsItsLanguageFile) {
    mGame->Put("intro_english.landb", DlgResLangDBFile(20, "Hello"));
    mGame->Put("intro_german.landb", DlgResLangDBFile(20, "Hallo"));
    Handle<Dlg> intro = Store("Intro.dlog", Dlg::kFlagSharedLangDB);
    Handle<Dlg> plain = Store("Plain.dlog", 0);
    Dlg* g = intro.GetObject();
    Dlg* p = plain.GetObject();
    ASSERT_NE(g, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(g->mName), "Intro.dlog");
    // The embedded database left the search list; the shared one answers.
    EXPECT_FALSE(g->mLangDB.IsOnList());
    EXPECT_TRUE(p->mLangDB.IsOnList());
    EXPECT_EQ(g->mhSharedLangDB.GetObjectName(), Symbol("intro_english.landb"));
    ASSERT_NE(g->GetLangDB().FindResByID(20), nullptr);
    EXPECT_EQ(g->GetLangDB().FindResByID(20)->mLocalData[0].mText, "Hello");
    EXPECT_EQ(&p->GetLangDB(), &p->mLangDB);
    EXPECT_EQ(Dlg::FindByLangDB(&g->GetLangDB()), g);

    // A language change re-points the flag-4 graph only.
    Dlg::UpdateAllSharedLangDBs(String("german"));
    EXPECT_EQ(g->GetLangDB().FindResByID(20)->mLocalData[0].mText, "Hallo");
    EXPECT_EQ(&p->GetLangDB(), &p->mLangDB);
    EXPECT_TRUE(p->mhSharedLangDB.IsEmpty());

    // A language without a file leaves the embedded database answering.
    Dlg::UpdateAllSharedLangDBs(String("french"));
    EXPECT_EQ(g->mhSharedLangDB.GetObjectName(), Symbol("intro_french.landb"));
    EXPECT_EQ(&g->GetLangDB(), &g->mLangDB);
}

TEST_F(DlgGraphLanguages, RereadingWithAnUnchangedLanguageKeepsTheSharedDatabase) {
    mGame->Put("intro_english.landb", DlgResLangDBFile(20, "Hello"));
    Handle<Dlg> intro = Store("Intro.dlog", Dlg::kFlagSharedLangDB);
    Dlg* g = intro.GetObject();
    ASSERT_NE(g, nullptr);
    LanguageDB* shared = &g->GetLangDB();
    ASSERT_NE(shared, &g->mLangDB);
    Dlg* source = NewGraph();
    source->mName = "Intro.dlog";
    source->mFlags.mFlags = Dlg::kFlagSharedLangDB;
    EXPECT_EQ(ReadSection(g, GraphClass(), MainSectionOf(source, GraphClass())), eMetaOp_Succeed);
    DeleteGraph(source);
    // Same file, same object, and its lines are still there.
    EXPECT_EQ(&g->GetLangDB(), shared);
    ASSERT_NE(shared->FindResByID(20), nullptr);
    EXPECT_EQ(shared->FindResByID(20)->mLocalData[0].mText, "Hello");
}

TEST_F(DlgGraphLanguages, TheFirstMadeGraphAnswersASharedDatabase) {
    mGame->Put("intro_english.landb", DlgResLangDBFile(20, "Hello"));
    Handle<Dlg> first = Store("Intro.dlog", Dlg::kFlagSharedLangDB);
    ASSERT_NE(first.GetObject(), nullptr);
    Dlg* second = NewGraph();
    second->mName = "Intro.dlog";
    second->mFlags.mFlags = Dlg::kFlagSharedLangDB;
    second->UpdateSharedLangDB(String("english"));
    EXPECT_EQ(&second->GetLangDB(), &first->GetLangDB());
    EXPECT_EQ(Dlg::FindByLangDB(&second->GetLangDB()), first.GetObject());
    DeleteGraph(second);
}

} // namespace dlgresourcetest
