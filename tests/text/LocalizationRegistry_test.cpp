// The localization registry: flag indices, its description, its stored form (by hand and
// through the object cache) and the master registry's handle.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "resource/Handle.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"
#include "text/LocalizationRegistry.h"

using namespace scenetest;

namespace {

MetaClassDescription* RegistryClass() { return GetMetaClassDescription<LocalizationRegistry>(); }

std::string FlagName(int i) { return "flag" + std::to_string(i); }

// Both maps as (name text's CRC, index) pairs, in each map's order.
std::vector<std::pair<uint64_t, int32_t>> Forward(const LocalizationRegistry& r) {
    std::vector<std::pair<uint64_t, int32_t>> out;
    for (const auto& [name, index] : r.mFlagIndexMap) out.emplace_back(name.GetCRC(), index);
    return out;
}
std::vector<std::pair<int32_t, uint64_t>> Reverse(const LocalizationRegistry& r) {
    std::vector<std::pair<int32_t, uint64_t>> out;
    for (const auto& [index, name] : r.mFlagIndexMapReverse) out.emplace_back(index, name.GetCRC());
    return out;
}

TEST(LocalizationRegistry, FlagsTakeTheLowestFreeIndexUpToTwentyFour) {
    LocalizationRegistry r;
    EXPECT_EQ(r.AddFlag(Symbol("subtitles")), 0);
    EXPECT_EQ(r.AddFlag(Symbol("censored")), 1);
    // A registered name keeps its index and changes nothing.
    EXPECT_EQ(r.AddFlag(Symbol("subtitles")), 0);
    EXPECT_EQ(r.mFlagIndexMap.size(), 2u);
    EXPECT_EQ(r.mFlagIndexMapReverse.size(), 2u);

    // With 0, 1 and 3 in use the next flag gets 2.
    LocalizationRegistry gap;
    gap.mFlagIndexMap[Symbol("a")] = 0;
    gap.mFlagIndexMap[Symbol("b")] = 1;
    gap.mFlagIndexMap[Symbol("d")] = 3;
    EXPECT_EQ(gap.AddFlag(Symbol("c")), 2);
    EXPECT_EQ(gap.FindFlagName(2), Symbol("c"));
    EXPECT_EQ(gap.AddFlag(Symbol("e")), 4);

    LocalizationRegistry full;
    for (int i = 0; i < 24; ++i) ASSERT_EQ(full.AddFlag(Symbol(FlagName(i).c_str())), i);
    const auto before = Forward(full);
    EXPECT_EQ(full.AddFlag(Symbol("one too many")), -1);
    EXPECT_EQ(Forward(full), before);
    EXPECT_EQ(full.mFlagIndexMapReverse.size(), 24u);
    EXPECT_EQ(full.FindFlagIndex(Symbol("one too many")), -1);
    EXPECT_EQ(full.FindFlagIndex(Symbol("flag23")), 23);
    EXPECT_EQ(full.FindFlagName(23), Symbol("flag23"));
    EXPECT_EQ(full.FindFlagName(24), Symbol());
    EXPECT_EQ(full.FindFlagName(-1), Symbol());
}

TEST(LocalizationRegistry, FlagIndexIsSelectorBitPlusEight) {
    EXPECT_EQ(LocalizationRegistry::FlagBit(0), 0x100u);
    EXPECT_EQ(LocalizationRegistry::FlagBit(1), 0x200u);
    EXPECT_EQ(LocalizationRegistry::FlagBit(23), 0x80000000u);
}

TEST(LocalizationRegistry, ClearEmptiesBothMapsAndACopyTakesBoth) {
    LocalizationRegistry r;
    r.AddFlag(Symbol("x"));
    r.AddFlag(Symbol("y"));
    LocalizationRegistry copy(r);
    EXPECT_EQ(Forward(copy), Forward(r));
    EXPECT_EQ(Reverse(copy), Reverse(r));
    LocalizationRegistry described;
    RegistryClass()->CopyConstructObject(&described, &r);
    EXPECT_EQ(Forward(described), Forward(r));
    EXPECT_EQ(Reverse(described), Reverse(r));
    r.Clear();
    EXPECT_TRUE(r.mFlagIndexMap.empty());
    EXPECT_TRUE(r.mFlagIndexMapReverse.empty());
    EXPECT_EQ(copy.FindFlagIndex(Symbol("y")), 1); // the copy is its own
    EXPECT_EQ(r.AddFlag(Symbol("y")), 0);
}

TEST(LocalizationRegistry, DescriptionIsLocregWithTheTwoMapsAndItsOwnSerialise) {
    MetaClassDescription* d = RegistryClass();
    EXPECT_EQ(d->GetTypeName(), std::string("LocalizationRegistry"));
    EXPECT_STREQ(d->GetExtension(), "locreg");
    EXPECT_EQ(d->mFlags, uint32_t(MetaFlag_Initialized));
    std::vector<std::string> members;
    for (MetaMemberDescription* m = d->GetFirstMember(); m; m = m->mpNextMember) members.push_back(m->mpName);
    EXPECT_EQ(members, (std::vector<std::string>{"mFlagIndexMap", "mFlagIndexMapReverse"}));
    EXPECT_NE(d->FindOperation(MetaOperation_Serialize), nullptr);
    EXPECT_EQ(MetaClassDescription::FindByExtension("LOCREG"), d);
}

TEST(LocalizationRegistry, AnEmptyRegistryIsTwoBlocksOfACountOfZero) {
    LocalizationRegistry r;
    ByteBuilder fixture;
    fixture.U32(8).U32(0).U32(8).U32(0);
    EXPECT_EQ(MainSectionOf(&r, RegistryClass()), fixture.Get());
    LocalizationRegistry read;
    read.AddFlag(Symbol("stale")); // reading adds to what is there, as every map read does
    read.Clear();
    ASSERT_EQ(ReadSection(&read, RegistryClass(), fixture.Get()), eMetaOp_Succeed);
    EXPECT_TRUE(read.mFlagIndexMap.empty());
    EXPECT_TRUE(read.mFlagIndexMapReverse.empty());
}

// Two flags written by hand: names ascending by their Symbol, indices ascending.
std::vector<uint8_t> TwoFlagSection(bool namesAscending) {
    std::vector<std::pair<const char*, int32_t>> flags = {{"german", 0}, {"clean", 1}};
    std::sort(flags.begin(), flags.end(),
              [&](auto& a, auto& b) { return (Symbol(a.first) < Symbol(b.first)) == namesAscending; });
    ByteBuilder forward, reverse;
    forward.U32(2);
    for (auto& [name, index] : flags) forward.Sym(name).U32(uint32_t(index));
    reverse.U32(2).U32(0).Sym("german").U32(1).Sym("clean");
    ByteBuilder all;
    all.Block(forward).Block(reverse);
    return all.Get();
}

TEST(LocalizationRegistry, TwoFlagsMatchTheStoredFormWrittenByHand) {
    LocalizationRegistry r;
    ASSERT_EQ(r.AddFlag(Symbol("german")), 0);
    ASSERT_EQ(r.AddFlag(Symbol("clean")), 1);
    const std::vector<uint8_t> expected = TwoFlagSection(true);
    ASSERT_EQ(expected.size(), 2u * (4 + 4 + 2 * 12));
    EXPECT_EQ(MainSectionOf(&r, RegistryClass()), expected);

    // Entries in either order read to the same registry.
    for (bool ascending : {true, false}) {
        LocalizationRegistry read;
        ASSERT_EQ(ReadSection(&read, RegistryClass(), TwoFlagSection(ascending)), eMetaOp_Succeed);
        EXPECT_EQ(Forward(read), Forward(r));
        EXPECT_EQ(Reverse(read), Reverse(r));
    }
}

TEST(LocalizationRegistry, MapsThatDisagreeAreKeptAsRead) {
    ByteBuilder forward, reverse, all;
    forward.U32(1).Sym("german").U32(5);
    reverse.U32(2).U32(0).Sym("clean").U32(7).Sym("other");
    all.Block(forward).Block(reverse);
    LocalizationRegistry read;
    ASSERT_EQ(ReadSection(&read, RegistryClass(), all.Get()), eMetaOp_Succeed);
    EXPECT_EQ(read.FindFlagIndex(Symbol("german")), 5);
    EXPECT_EQ(read.FindFlagIndex(Symbol("clean")), -1);
    EXPECT_EQ(read.FindFlagName(0), Symbol("clean"));
    EXPECT_EQ(read.FindFlagName(7), Symbol("other"));
    EXPECT_EQ(read.FindFlagName(5), Symbol());
    // Index 5 is taken by name; 0 by the reverse map only, so the next flag gets 0.
    EXPECT_EQ(read.AddFlag(Symbol("new")), 0);
}

TEST(LocalizationRegistry, ATruncatedFileFailsCleanly) {
    const std::vector<uint8_t> whole = TwoFlagSection(true);
    for (size_t cut : {size_t(4), size_t(12), whole.size() - 1}) {
        SCOPED_TRACE(cut);
        LocalizationRegistry read;
        std::vector<uint8_t> part(whole.begin(), whole.begin() + long(cut));
        EXPECT_NE(ReadSection(&read, RegistryClass(), part), eMetaOp_Succeed);
    }
}

class LocalizationRegistryFileTest : public SceneFixture {};

TEST_F(LocalizationRegistryFileTest, ARegistryRoundTripsAsALocregFileThroughTheCache) {
    LocalizationRegistry stored;
    stored.AddFlag(Symbol("german"));
    stored.AddFlag(Symbol("clean"));
    mGame->Put("flags.locreg", StreamBytesOf(&stored, RegistryClass()));

    Handle<LocalizationRegistry> h(ResourceAddress("flags.locreg"));
    ASSERT_NE(h.GetObject(), nullptr);
    EXPECT_EQ(Forward(*h.GetObject()), Forward(stored));
    EXPECT_EQ(Reverse(*h.GetObject()), Reverse(stored));

    // Changed and saved through its record, the file reads back with the change.
    EXPECT_EQ(h.GetObject()->AddFlag(Symbol("third")), 2);
    ASSERT_TRUE(h.Save());
    const auto* bytes = mGame->Get("flags.locreg");
    ASSERT_NE(bytes, nullptr);
    LocalizationRegistry back;
    ASSERT_EQ(ReadStream(&back, RegistryClass(), *bytes), eMetaOp_Succeed);
    EXPECT_EQ(back.FindFlagIndex(Symbol("third")), 2);
    EXPECT_EQ(back.FindFlagName(2), Symbol("third"));
}

TEST_F(LocalizationRegistryFileTest, AFileWithAFlagIndexOutsideTheRangeIsRefusedNamingTheFile) {
    const struct {
        const char* file;
        int32_t forwardIndex;
        int32_t reverseIndex;
    } cases[] = {{"high.locreg", 24, 0}, {"low.locreg", -1, 0}, {"reverse.locreg", 0, 1000}};
    ASSERT_TRUE(CreateEngineConsole(false));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ByteBuilder forward, reverse, all;
        forward.U32(1).Sym("german").U32(uint32_t(c.forwardIndex));
        reverse.U32(1).U32(uint32_t(c.reverseIndex)).Sym("german");
        all.Block(forward).Block(reverse);
        LocalizationRegistry read;
        EXPECT_NE(ReadSection(&read, RegistryClass(), all.Get()), eMetaOp_Succeed);
        EXPECT_TRUE(read.mFlagIndexMap.empty());
        EXPECT_TRUE(read.mFlagIndexMapReverse.empty());

        LocalizationRegistry good;
        good.AddFlag(Symbol("german"));
        std::vector<uint8_t> bytes = StreamBytesOf(&good, RegistryClass());
        const std::vector<uint8_t> section = MainSectionOf(&good, RegistryClass());
        // The same file with the bad section in place of the good one.
        auto at = std::search(bytes.begin(), bytes.end(), section.begin(), section.end());
        ASSERT_NE(at, bytes.end());
        std::copy(all.Get().begin(), all.Get().end(), at);
        mGame->Put(c.file, bytes);
        GetEngineConsole()->ClearLines();
        Handle<LocalizationRegistry> h{ResourceAddress(c.file)};
        EXPECT_EQ(h.GetObject(), nullptr);
        bool named = false;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i)
            named |= GetEngineConsole()->GetLine(i).mText.find(c.file) != String::npos;
        EXPECT_TRUE(named);
    }
    DestroyEngineConsole();
}

TEST_F(LocalizationRegistryFileTest, TheMasterIsNamedAndLoadedOnlyWhenUsed) {
    LocalizationRegistry stored;
    stored.AddFlag(Symbol("german"));
    mGame->Put(LocalizationRegistry::kMasterName, StreamBytesOf(&stored, RegistryClass()));

    Handle<LocalizationRegistry> master = LocalizationRegistry::GetMaster();
    ASSERT_FALSE(master.IsEmpty());
    EXPECT_EQ(master.GetObjectName(), Symbol("MasterLocalizationRegistry.locreg"));
    EXPECT_EQ(master.GetObjectClass(), RegistryClass());
    EXPECT_FALSE(master.GetHandleObjectInfo()->HasFlags(HandleObjectInfo::Loaded));
    EXPECT_EQ(LocalizationRegistry::GetMaster().GetHandleObjectInfo(), master.GetHandleObjectInfo());
    ASSERT_NE(master.GetObject(), nullptr);
    EXPECT_EQ(master->FindFlagIndex(Symbol("german")), 0);
}

} // namespace
