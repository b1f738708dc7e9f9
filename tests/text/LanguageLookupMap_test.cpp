// The language lookup map: which dialog graph holds a record id, and its "llm" stored form.
#include <gtest/gtest.h>

#include <vector>

#include "resource/Handle.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"
#include "text/LanguageLookupMap.h"
#include "text/support/StoredEmptyDlg.h"

using namespace scenetest;

namespace {

MetaClassDescription* MapClass() { return GetMetaClassDescription<LanguageLookupMap>(); }

class LanguageLookupMapTest : public SceneFixture {
protected:
    // A dialog graph handle, loaded or named only.
    Handle<Dlg> Graph(const char* name, bool loaded) {
        mGame->Put(name, StoredEmptyDlg());
        Handle<Dlg> h{ResourceAddress(name)};
        if (loaded) {
            EXPECT_NE(h.GetObject(), nullptr);
        }
        return h;
    }
    static LanguageLookupMap::DlgIDSet Set(uint32_t min, uint32_t max, std::vector<uint32_t> more, const Handle<Dlg>& dlg) {
        LanguageLookupMap::DlgIDSet s;
        s.mIDRange.min = MetaULong{min};
        s.mIDRange.max = MetaULong{max};
        for (uint32_t id : more) s.mAdditionalIDs.insert(MetaULong{id});
        s.mhDlg = dlg;
        return s;
    }
};

TEST_F(LanguageLookupMapTest, LoadedGraphsWinAndOtherwiseTheLastMatch) {
    const Handle<Dlg> idleA = Graph("idle_a.dlog", false);
    const Handle<Dlg> idleB = Graph("idle_b.dlog", false);
    const Handle<Dlg> live = Graph("live.dlog", true);
    const Handle<Dlg> live2 = Graph("live2.dlog", true);

    LanguageLookupMap map;
    map.mIDSets.PushBack(Set(100, 200, {}, idleA));
    map.mIDSets.PushBack(Set(150, 250, {}, live));
    map.mIDSets.PushBack(Set(150, 160, {}, live2));
    map.mIDSets.PushBack(Set(300, 400, {}, idleA));
    map.mIDSets.PushBack(Set(350, 450, {500}, idleB));
    map.mIDSets.PushBack(Set(600, 700, {}, idleA));
    map.mIDSets.PushBack(Set(900, 900, {650, 1000}, live));
    LanguageLookupMap::DlgIDSet zero;
    zero.mhDlg = idleB;
    map.mIDSets.PushBack(zero);

    struct Case {
        uint32_t id;
        const Handle<Dlg>* dlg; // null: the empty handle
    } cases[] = {
        {120, &idleA},  // one range, not loaded: still the answer
        {155, &live},   // the first loaded range wins over later loaded ones
        {210, &live},
        {360, &idleB},  // neither loaded: the last match
        {500, &idleB},  // only an additional id, not loaded
        {650, &live},   // a loaded graph's additional id beats an unloaded range
        {1000, &live},
        {0, &idleB},    // id 0 matches the range {0, 0}
        {800, nullptr},
    };
    for (const Case& c : cases) {
        const Handle<Dlg> found = map.FindDlg(c.id);
        if (c.dlg) {
            EXPECT_EQ(found.GetHandleObjectInfo(), c.dlg->GetHandleObjectInfo()) << c.id;
        } else {
            EXPECT_TRUE(found.IsEmpty()) << c.id;
        }
    }
    EXPECT_TRUE(LanguageLookupMap().FindDlg(0).IsEmpty());
}

TEST_F(LanguageLookupMapTest, TheHandleIsNamedWithoutLoadingAndKnowsTheType) {
    Handle<LanguageLookupMap> h = GetLanguageLookupMapHandle();
    EXPECT_EQ(MetaClassDescription::FindByExtension("llm"), MapClass());
    EXPECT_EQ(h.GetObjectName(), Symbol("LanguageLookup.llm"));
    EXPECT_EQ(h.GetObjectClass(), MapClass());
    EXPECT_FALSE(h.GetHandleObjectInfo()->HasFlags(HandleObjectInfo::Loaded));
    EXPECT_EQ(GetLanguageLookupMapHandle().GetHandleObjectInfo(), h.GetHandleObjectInfo());
}

TEST_F(LanguageLookupMapTest, AMapWrittenByHandReadsBackAndWritesTheSameBytes) {
    ByteBuilder more1, dlg1, more2, dlg2, sets, section;
    more1.U32(2).U32(7).U32(9);
    dlg1.Sym("intro.dlog");
    more2.U32(0);
    dlg2.U64(0);
    sets.U32(2).U32(1).U32(5).Block(more1).Block(dlg1).U32(0).U32(0).Block(more2).Block(dlg2);
    section.Block(sets);

    LanguageLookupMap map;
    ASSERT_EQ(ReadSection(&map, MapClass(), section.Get()), eMetaOp_Succeed);
    ASSERT_EQ(map.mIDSets.GetSize(), 2);
    EXPECT_EQ(uint32_t(map.mIDSets[0].mIDRange.min), 1u);
    EXPECT_EQ(uint32_t(map.mIDSets[0].mIDRange.max), 5u);
    EXPECT_TRUE(map.mIDSets[0].HasAdditional(9));
    EXPECT_EQ(map.mIDSets[0].mhDlg.GetObjectName(), Symbol("intro.dlog"));
    EXPECT_FALSE(map.mIDSets[0].mhDlg.GetHandleObjectInfo()->HasFlags(HandleObjectInfo::Loaded));
    EXPECT_TRUE(map.mIDSets[1].mhDlg.IsEmpty());
    EXPECT_EQ(MainSectionOf(&map, MapClass()), section.Get());

    // A cut file fails cleanly.
    std::vector<uint8_t> cut = section.Get();
    cut.resize(cut.size() - 6);
    LanguageLookupMap partial;
    EXPECT_NE(ReadSection(&partial, MapClass(), cut), eMetaOp_Succeed);
}

} // namespace
