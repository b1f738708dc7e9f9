// The bus file records: defaults, equality, the stored form byte for byte, the holder's
// version record and name, and the limit on nesting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/SoundBusDescription.h"
#include "core/CRC32.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/Meta.h"
#include "meta/MethodOptimizedImpl.h"
#include "meta/SerializedVersionInfo.h"
#include "audio/support/SoundConsoleLines.h"
#include "scene/support/SceneStreams.h"

namespace {

using SoundBusSystem::BusDescription;
using SoundBusSystem::BusHolder;
using scenetest::Equivalent;

MetaClassDescription* BusDescriptionDesc() { return GetMetaClassDescription<BusDescription>(); }
MetaClassDescription* BusHolderDesc() { return GetMetaClassDescription<BusHolder>(); }

// The stored form of a description, written by hand from the format.
ByteBuilder BusDescriptionBytes(const BusDescription& d) {
    ByteBuilder b;
    b.Floats({d.fVolumedB, d.fReverbWetLeveldB, d.fReverbDryLeveldB, d.fLowPassFrequencyCutoff,
              d.fHighPassFrequencyCutoff});
    b.U8(d.bEnableLowPass ? '1' : '0').U8(d.bEnableHighPass ? '1' : '0');
    ByteBuilder children;
    children.U32(uint32_t(d.children.size()));
    for (const auto& [name, child] : d.children) children.Str(name).Bytes(BusDescriptionBytes(child).Get());
    b.Block(children);
    const AssetCollection& c = d.autoAssignPatternCollection;
    ByteBuilder include, exclude;
    include.U32(uint32_t(c.mIncludeMasks.GetSize()));
    for (int32_t i = 0; i < c.mIncludeMasks.GetSize(); ++i) include.Str(c.mIncludeMasks[i]);
    exclude.U32(uint32_t(c.mExcludeMasks.GetSize()));
    for (int32_t i = 0; i < c.mExcludeMasks.GetSize(); ++i) exclude.Str(c.mExcludeMasks[i]);
    b.Block(ByteBuilder().Block(include).Block(exclude).Block(ByteBuilder().Str(c.mPreFilter)));
    return b;
}

TEST(SoundBusDescriptionTest, ADefaultDescriptionHasTheDescribedDefaultsAndRoundTripsEqual) {
    BusDescription fresh;
    EXPECT_FLOAT_EQ(fresh.fLowPassFrequencyCutoff, 22000.0f);
    EXPECT_FLOAT_EQ(fresh.fHighPassFrequencyCutoff, 0.0f);
    EXPECT_FALSE(fresh.bEnableLowPass);
    EXPECT_FALSE(fresh.bEnableHighPass);
    EXPECT_TRUE(fresh.children.empty());
    EXPECT_EQ(fresh.autoAssignPatternCollection.mIncludeMasks.GetSize(), 0);

    // Made through the description's lifecycle table too.
    void* made = BusDescriptionDesc()->NewObject();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(Equivalent(*static_cast<BusDescription*>(made), fresh));
    BusDescriptionDesc()->DeleteObject(made);

    const std::vector<uint8_t> stored = scenetest::StreamBytesOf(&fresh, BusDescriptionDesc());
    BusDescription read;
    read.fVolumedB = -3.0f;
    read.bEnableHighPass = true;
    ASSERT_EQ(scenetest::ReadStream(&read, BusDescriptionDesc(), stored), eMetaOp_Succeed);
    EXPECT_TRUE(Equivalent(read, fresh));

    BusHolder holder, readHolder;
    ASSERT_EQ(scenetest::ReadStream(&readHolder, BusHolderDesc(), scenetest::StreamBytesOf(&holder, BusHolderDesc())),
              eMetaOp_Succeed);
    EXPECT_TRUE(Equivalent(readHolder, holder));
}

TEST(SoundBusDescriptionTest, OnlyTheAssetMapAndThePreFilterAreLeftOutOfEquality) {
    BusHolder a, b;
    b.assetMap[Symbol("door.wav")] = Symbol("sfx");
    EXPECT_TRUE(Equivalent(a, b));
    a.masterBus.children["music"].fVolumedB = -6.0f;
    EXPECT_FALSE(Equivalent(a, b));

    AssetCollection c, d;
    d.mPreFilter = "*.wav";
    EXPECT_TRUE(Equivalent(c, d));
    d.mExcludeMasks.PushBack(String("*.ogg"));
    EXPECT_FALSE(Equivalent(c, d));

    // Every other member of a description counts.
    struct Change {
        const char* what;
        void (*apply)(BusDescription&);
    };
    const Change changes[] = {
        {"volume", [](BusDescription& x) { x.fVolumedB = 1.0f; }},
        {"wet", [](BusDescription& x) { x.fReverbWetLeveldB = 1.0f; }},
        {"dry", [](BusDescription& x) { x.fReverbDryLeveldB = 1.0f; }},
        {"low cutoff", [](BusDescription& x) { x.fLowPassFrequencyCutoff = 1.0f; }},
        {"high cutoff", [](BusDescription& x) { x.fHighPassFrequencyCutoff = 1.0f; }},
        {"low pass", [](BusDescription& x) { x.bEnableLowPass = true; }},
        {"high pass", [](BusDescription& x) { x.bEnableHighPass = true; }},
        {"child", [](BusDescription& x) { x.children["sfx"]; }},
        {"include", [](BusDescription& x) { x.autoAssignPatternCollection.mIncludeMasks.PushBack(String("a")); }},
    };
    for (const Change& change : changes) {
        BusDescription x, y;
        change.apply(y);
        EXPECT_FALSE(Equivalent(x, y)) << change.what;
    }
}

TEST(SoundBusDescriptionTest, AGoldenBusFileReadsAndWritesBackByteForByte) {
    // Three levels below the master; keys in byte-wise order ("Zed" before "ambience"), each
    // child's whole subtree before the next sibling's key.
    BusHolder holder;
    BusDescription& master = holder.masterBus;
    master.fVolumedB = -1.5f;
    master.fReverbWetLeveldB = -3.0f;
    BusDescription& ambience = master.children["ambience"];
    ambience.bEnableLowPass = true;
    ambience.fLowPassFrequencyCutoff = 8000.0f;
    BusDescription& wind = ambience.children["wind"];
    wind.bEnableHighPass = true;
    wind.fHighPassFrequencyCutoff = 500.0f;
    wind.children["gust"].fVolumedB = -20.0f;
    master.children["Zed"].fReverbDryLeveldB = -2.0f;
    master.autoAssignPatternCollection.mIncludeMasks.PushBack(String("music/*"));
    master.autoAssignPatternCollection.mIncludeMasks.PushBack(String("ui/*"));
    wind.autoAssignPatternCollection.mExcludeMasks.PushBack(String("*_loop"));
    wind.autoAssignPatternCollection.mPreFilter = "weather";
    holder.assetMap[Symbol("gust.wav")] = Symbol("gust");

    ByteBuilder assets;
    assets.U32(1).Sym("gust.wav").Sym("gust");
    ByteBuilder golden;
    golden.Block(BusDescriptionBytes(master)).Block(assets);
    // Spot checks that the builder follows the order asked for.
    const std::vector<uint8_t>& g = golden.Get();
    const std::string text(g.begin(), g.end());
    EXPECT_LT(text.find("Zed"), text.find("ambience"));
    EXPECT_LT(text.find("ambience"), text.find("wind"));
    EXPECT_LT(text.find("wind"), text.find("gust"));

    EXPECT_EQ(MainSectionOf(&holder, BusHolderDesc()), golden.Get());

    BusHolder read;
    ASSERT_EQ(ReadSection(&read, BusHolderDesc(), golden.Get()), eMetaOp_Succeed);
    EXPECT_TRUE(Equivalent(read, holder));
    ASSERT_EQ(read.assetMap.size(), 1u);
    EXPECT_EQ(read.assetMap[Symbol("gust.wav")], Symbol("gust"));
    EXPECT_FLOAT_EQ(read.masterBus.children["ambience"].children["wind"].children["gust"].fVolumedB, -20.0f);
    EXPECT_EQ(MainSectionOf(&read, BusHolderDesc()), golden.Get());
}

TEST(SoundBusDescriptionTest, TheHolderVersionIsTheMemberCrcContinuedOverOneAndAPlainReaderRefusesIt) {
    SerializedVersionInfo plain;
    ASSERT_EQ(Meta::MetaOperation_SerializedVersionInfo(nullptr, BusHolderDesc(), nullptr, &plain), eMetaOp_Succeed);
    const uint8_t one = 1;
    const uint32_t stored = BusHolderDesc()->GetSerializedVersionInfo()->mVersionCrc;
    EXPECT_EQ(stored, CRC32_Compute(plain.mVersionCrc, &one, 1));
    EXPECT_NE(stored, plain.mVersionCrc);

    // A stream whose holder record carries the plain member CRC is another version.
    BusHolder holder;
    std::vector<uint8_t> bytes = scenetest::StreamBytesOf(&holder, BusHolderDesc());
    uint32_t records = 0;
    std::memcpy(&records, bytes.data() + 16, 4);
    bool patched = false;
    for (uint32_t i = 0; i < records; ++i) {
        uint8_t* record = bytes.data() + 20 + i * 12;
        uint64_t name = 0;
        std::memcpy(&name, record, 8);
        if (name != BusHolderDesc()->GetNameSymbol().GetCRC()) continue;
        uint32_t crc = 0;
        std::memcpy(&crc, record + 8, 4);
        EXPECT_EQ(crc, stored);
        std::memcpy(record + 8, &plain.mVersionCrc, 4);
        patched = true;
    }
    ASSERT_TRUE(patched);
    MetaStream meta;
    ASSERT_TRUE(meta.Open(StreamOf(bytes), MetaStreamInterface::eMode_Read, 0));
    BusHolder read;
    EXPECT_EQ(scenetest::Serialize(&read, BusHolderDesc(), meta), eMetaOp_Fail);
    EXPECT_EQ(meta.GetVersionMismatch(), BusHolderDesc());
}

TEST(SoundBusDescriptionTest, DescriptionsCarryTheirNamesExtensionsAndAHolderKeepsNoName) {
    EXPECT_EQ(std::string(BusDescriptionDesc()->GetTypeName()), "SoundBusSystem::BusDescription");
    EXPECT_EQ(BusDescriptionDesc()->mpExtension, nullptr);
    EXPECT_STREQ(BusHolderDesc()->mpExtension, "audiobus");
    EXPECT_STREQ(GetMetaClassDescription<AssetCollection>()->mpExtension, "acol");
    EXPECT_EQ(MetaClassDescription::FindByExtension("audiobus"), BusHolderDesc());
    BusDescription d;
    EXPECT_EQ(d.children.GetElementDescription(), BusDescriptionDesc()); // walked generically

    BusHolder holder;
    holder.masterBus.fVolumedB = -6.0f;
    holder.assetMap[Symbol("a")] = Symbol("b");
    BusHolder before = holder;
    String name("renamed.audiobus");
    EXPECT_EQ(Meta::PerformOperation(&holder, BusHolderDesc(), nullptr, MetaOperation_SetObjectName, &name),
              eMetaOp_Succeed);
    EXPECT_TRUE(Equivalent(holder, before));
    EXPECT_EQ(holder.assetMap.size(), 1u);
}

TEST(SoundBusDescriptionTest, ACopiedCollectionCopiesItsMasksButNotItsCallbacks) {
    int calls = 0;
    struct Counter {
        int* calls;
        void Hit() { ++*calls; }
    } counter{&calls};
    AssetCollection a;
    a.mIncludeMasks.PushBack(String("music/*"));
    a.mPreFilter = "voice";
    a.GetChangeCallbacks().Add(MakeMethodCallback(&counter, &Counter::Hit));
    AssetCollection copy(a);
    EXPECT_EQ(copy.GetChangeCallbacks().Count(), 0);
    EXPECT_EQ(copy.mIncludeMasks.GetSize(), 1);
    EXPECT_EQ(copy.mPreFilter, String("voice"));
    AssetCollection assigned;
    assigned.GetChangeCallbacks().Add(MakeMethodCallback(&counter, &Counter::Hit));
    assigned = a;
    EXPECT_EQ(assigned.GetChangeCallbacks().Count(), 1); // keeps its own
    EXPECT_EQ(a.GetChangeCallbacks().Count(), 1);

    // Through the description's copy entry, as holders and descriptions are copied.
    BusDescription d;
    d.autoAssignPatternCollection.GetChangeCallbacks().Add(MakeMethodCallback(&counter, &Counter::Hit));
    d.children["music"].autoAssignPatternCollection.mPreFilter = "m";
    void* place = ::operator new(sizeof(BusDescription));
    BusDescriptionDesc()->mLifecycle.mpCopyConstruct(place, &d);
    auto* copied = static_cast<BusDescription*>(place);
    EXPECT_EQ(copied->autoAssignPatternCollection.GetChangeCallbacks().Count(), 0);
    EXPECT_EQ(copied->children["music"].autoAssignPatternCollection.mPreFilter, String("m"));
    BusDescriptionDesc()->mLifecycle.mpDestroy(place);
    ::operator delete(place);
    EXPECT_EQ(calls, 0);
}

// A chain of `depth` descriptions stored by hand (each the only child "c" of the one before).
std::vector<uint8_t> BusChainSection(int depth) {
    std::vector<uint8_t> tail;
    // Built from the innermost outwards.
    ByteBuilder collection;
    collection.Block(ByteBuilder().U32(0)).Block(ByteBuilder().U32(0)).Block(ByteBuilder().Str(""));
    for (int level = depth; level >= 1; --level) {
        ByteBuilder d;
        d.Floats({0, 0, 0, 22000, 0}).U8('0').U8('0');
        ByteBuilder children;
        if (level == depth) children.U32(0);
        else children.U32(1).Str("c").Bytes(tail);
        d.Block(children).Block(collection);
        tail = d.Get();
    }
    return ByteBuilder().Block(ByteBuilder().Bytes(tail)).Block(ByteBuilder().U32(0)).Get();
}

TEST(SoundBusDescriptionTest, ADescriptionNestedPastTheLimitFailsTheReadWithOneReport) {
    ASSERT_TRUE(CreateEngineConsole(false));
    struct Case {
        int depth;
        bool reads;
    };
    for (const Case c : {Case{SoundBusSystem::kMaxBusDepth, true}, Case{SoundBusSystem::kMaxBusDepth + 1, false},
                         Case{1000, false}}) {
        GetEngineConsole()->ClearLines();
        BusHolder read;
        EXPECT_EQ(ReadSection(&read, BusHolderDesc(), BusChainSection(c.depth), MetaStream::kTagVersion5,
                              Symbol("deep.audiobus")),
                  c.reads ? eMetaOp_Succeed : eMetaOp_Fail)
            << c.depth;
        const std::vector<std::string> lines = soundtest::ConsoleLines();
        if (c.reads) {
            EXPECT_TRUE(lines.empty());
            // The deepest level came through.
            const BusDescription* d = &read.masterBus;
            int levels = 1;
            while (!d->children.empty()) {
                d = &d->children.begin()->second;
                ++levels;
            }
            EXPECT_EQ(levels, c.depth);
        } else {
            ASSERT_EQ(lines.size(), 1u) << c.depth;
            EXPECT_EQ(lines[0], "Sound: Sound bus file deep.audiobus nests bus descriptions deeper than 32 levels");
        }
    }
    DestroyEngineConsole();
}

} // namespace
