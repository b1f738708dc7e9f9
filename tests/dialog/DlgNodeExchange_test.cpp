// The exchange node: entries, owned lines and notes, stored form and the agent remap.
#include <gtest/gtest.h>

#include <vector>

#include "dialog/DlgNodeExchange.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MainSection.h"
#include "chore/Chore.h"
#include "dialog/DlgNodeKinds.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"
#include "stream/AsyncStreamManager.h"
#include "stream/ResourceAddress.h"

namespace {

using DlgExchangeTestEntry = DlgNodeExchange::Entry;

MetaClassDescription* DlgExchangeTestDesc() { return ::GetMetaClassDescription<DlgNodeExchange>(); }

std::vector<std::pair<int32_t, int32_t>> DlgExchangeTestEntries(const DlgNodeExchange& node) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const DlgExchangeTestEntry& e : node.mEntries) out.emplace_back(e.mType, e.mID);
    return out;
}

void DlgExchangeTestAdd(DlgNodeExchange& node, int32_t type, int32_t id) {
    node.mEntries.EmplaceBack(DlgExchangeTestEntry{id, type});
}

// A line under key with the given language record id.
void DlgExchangeTestLine(DlgNodeExchange& node, int32_t key, uint32_t langID) {
    DlgLine& line = node.GetLines().mLines[key];
    line.mLangResProxy = LanguageResProxy(langID);
}

TEST(DlgNodeExchangeEdgeCases, EntriesCollectionsAndRemap) {
    // A new exchange.
    DlgNodeExchange fresh;
    EXPECT_EQ(fresh.mPriority, 9900.0f);
    EXPECT_EQ(fresh.PeekLines(), nullptr);
    EXPECT_EQ(fresh.PeekNotes(), nullptr);
    EXPECT_FALSE(fresh.mFlags.Test(0x3));

    // Purge: [line 5, note 2, line 7, type 3] with only line 7 held and no notes.
    DlgNodeExchange node;
    DlgExchangeTestAdd(node, DlgExchangeTestEntry::eLine, 5);
    DlgExchangeTestAdd(node, DlgExchangeTestEntry::eNote, 2);
    DlgExchangeTestAdd(node, DlgExchangeTestEntry::eLine, 7);
    DlgExchangeTestAdd(node, 3, 9);
    DCArray<int32_t> ids;
    EXPECT_EQ(node.CollectEntryIDs(DlgExchangeTestEntry::eLine, ids), 2);
    ASSERT_EQ(ids.GetSize(), 2);
    EXPECT_EQ(ids[0], 5);
    EXPECT_EQ(ids[1], 7);
    DlgExchangeTestLine(node, 7, 70);
    node.PurgeEntries();
    EXPECT_EQ(DlgExchangeTestEntries(node), (std::vector<std::pair<int32_t, int32_t>>{{1, 7}, {3, 9}}));
    EXPECT_EQ(node.GetLine(7)->mLangResProxy.GetID(), 70u);
    EXPECT_EQ(node.GetLine(8), nullptr);

    // The remap: set, set to itself, clear.
    Map<String, String> remap{{String("Boy"), String("Girl")}};
    SetExchangeChoreAgentRemap(remap);
    SetExchangeChoreAgentRemap(GetExchangeChoreAgentRemap());
    EXPECT_EQ(GetExchangeChoreAgentRemap(), remap);
    ClearExchangeChoreAgentRemap();
    EXPECT_TRUE(GetExchangeChoreAgentRemap().empty());
}

TEST(DlgNodeExchangeEdgeCases, LanguageIdsAndPreload) {
    DlgNodeExchange node;
    Set<int32_t> ids;
    EXPECT_EQ(node.CollectLangResIDs(ids), 0);
    EXPECT_EQ(node.PeekLines(), nullptr) << "asking makes no collection";
    DlgExchangeTestLine(node, 1, 11);
    DlgExchangeTestLine(node, 2, 22);
    EXPECT_EQ(node.CollectLangResIDs(ids), 2);
    EXPECT_EQ(ids, (Set<int32_t>{11, 22}));

    // Preloading without a chore does nothing and reports done.
    float priority = 3.0f;
    EXPECT_EQ(Meta::PerformOperation(&node, DlgExchangeTestDesc(), nullptr, MetaOperation_PreloadDependantResources,
                                     &priority),
              eMetaOp_Succeed);
}

TEST(DlgNodeExchangeEdgeCases, StoredFormFollowsTheFlags) {
    // An empty line collection is dropped before writing, with its entries.
    DlgNodeExchange emptied;
    emptied.GetLines();
    DlgExchangeTestAdd(emptied, DlgExchangeTestEntry::eLine, 4);
    DlgExchangeTestAdd(emptied, 3, 1);
    EXPECT_TRUE(emptied.mFlags.Test(DlgNodeExchange::kFlagHasLines));
    const std::vector<uint8_t> bytes = MainSectionOf(&emptied, DlgExchangeTestDesc());
    EXPECT_FALSE(emptied.mFlags.Test(DlgNodeExchange::kFlagHasLines));
    EXPECT_EQ(emptied.PeekLines(), nullptr);
    EXPECT_EQ(DlgExchangeTestEntries(emptied), (std::vector<std::pair<int32_t, int32_t>>{{3, 1}}));

    // Hand-made: priority, chore, node part, entries, then notes (0x1), then lines (0x2).
    DlgNodeExchange full;
    full.mPriority = 12.5f;
    full.mhChore = Handle<Chore>(ResourceAddress("talk.chore"));
    full.mName = Symbol("talk");
    Note* note = nullptr;
    full.GetNotes().AddNote(&note);
    note->mName = String("n");
    DlgExchangeTestLine(full, 3, 33);
    DlgExchangeTestAdd(full, DlgExchangeTestEntry::eLine, 3);
    DlgExchangeTestAdd(full, DlgExchangeTestEntry::eNote, note->GetUniqueID());
    ASSERT_EQ(full.mFlags.mFlags & 0x3u, 0x3u);
    const std::vector<uint8_t> handle = MainSectionOf(&full.mhChore, ::GetMetaClassDescription<Handle<Chore>>());
    const std::vector<uint8_t> nodePart =
        MainSectionOf(static_cast<DlgNode*>(&full), ::GetMetaClassDescription<DlgNode>());
    const std::vector<uint8_t> notes = MainSectionOf(full.PeekNotes(), ::GetMetaClassDescription<NoteCollection>());
    const std::vector<uint8_t> lines =
        MainSectionOf(full.PeekLines(), ::GetMetaClassDescription<DlgLineCollection>());
    const std::vector<uint8_t> written = MainSectionOf(&full, DlgExchangeTestDesc());
    EXPECT_EQ(written, ByteBuilder()
                           .F32(12.5f)
                           .Block(ByteBuilder().Bytes(handle))
                           .Block(ByteBuilder().Bytes(nodePart))
                           .Block(ByteBuilder().U32(2).U32(3).U32(1).U32(uint32_t(note->GetUniqueID())).U32(2))
                           .Bytes(notes)
                           .Bytes(lines)
                           .Get());

    // Reading makes both collections, notes before lines.
    DlgNodeExchange back;
    ASSERT_EQ(ReadSection(&back, DlgExchangeTestDesc(), written), eMetaOp_Succeed);
    ASSERT_NE(back.PeekNotes(), nullptr);
    ASSERT_NE(back.PeekLines(), nullptr);
    EXPECT_EQ(back.PeekNotes()->GetNote(note->GetUniqueID())->mName, String("n"));
    EXPECT_EQ(back.GetLine(3)->mLangResProxy.GetID(), 33u);
    EXPECT_EQ(DlgExchangeTestEntries(back), DlgExchangeTestEntries(full));
    EXPECT_EQ(back.mPriority, 12.5f);

    // A copy owns its own collections.
    DlgNodeExchange copy(full);
    EXPECT_NE(copy.PeekLines(), full.PeekLines());
    EXPECT_NE(copy.PeekNotes(), full.PeekNotes());
    EXPECT_EQ(copy.GetLine(3)->mLangResProxy.GetID(), 33u);
    copy = back;
    EXPECT_NE(copy.PeekNotes(), back.PeekNotes());
}

class DlgChorePreload : public scenetest::SceneFixture {};

// Operation 54 of both chore-playing kinds starts reading the chore.
TEST_F(DlgChorePreload, OperationFiftyFourStartsTheChore) {
    Chore chore;
    mGame->Put("talk.chore", scenetest::StreamBytesOf(&chore, ::GetMetaClassDescription<Chore>()));
    mGame->Put("wave.chore", scenetest::StreamBytesOf(&chore, ::GetMetaClassDescription<Chore>()));
    DlgNodeExchange exchange;
    exchange.mhChore = Handle<Chore>(ResourceAddress("talk.chore"));
    DlgNodeChore choreNode;
    choreNode.mChore = Handle<Chore>(ResourceAddress("wave.chore"));
    struct Row {
        void* node;
        MetaClassDescription* desc;
        HandleObjectInfo* record;
    };
    const Row rows[] = {
        {&exchange, DlgExchangeTestDesc(), exchange.mhChore.GetHandleObjectInfo()},
        {&choreNode, ::GetMetaClassDescription<DlgNodeChore>(), choreNode.mChore.GetHandleObjectInfo()},
    };
    for (const Row& r : rows) {
        ASSERT_NE(r.record, nullptr);
        EXPECT_FALSE(r.record->HasFlags(HandleObjectInfo::Preloading | HandleObjectInfo::Loaded));
        float priority = 0.5f;
        EXPECT_EQ(Meta::PerformOperation(r.node, r.desc, nullptr, MetaOperation_PreloadDependantResources, &priority),
                  eMetaOp_Succeed);
        EXPECT_TRUE(r.record->HasFlags(HandleObjectInfo::Preloading | HandleObjectInfo::Loaded));
        AsyncStreamManager::GetInstance()->WaitForRequest(r.record->GetAsyncRequest());
    }
}

} // namespace
