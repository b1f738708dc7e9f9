// The "k3fxb" stored form from hand-made bytes, the variant look-up, device-object release
// and the record sizes a binary reports.
#include <gtest/gtest.h>

#include <cstring>

#include "renderdevice/support/EffectBinaryBytes.h"
#include "render/support/EffectFixture.h"

using namespace effecttest;

namespace {

class EffectBinaryTest : public EffectFixture {};

int32_t Entries(const IntrusiveList<K3EffectBinaryData, 0>& list) { return list.GetCount(); }

TEST_F(EffectBinaryTest, WrittenFormIsHeaderCountAndBlockedEntriesWithTheCurrentStateCrc) {
    K3EffectBinary b(0, 0x1, 0);
    b.mStateCrc = 0x12345678; // whatever it held, the written binary carries the current CRC
    b.AddData(NewTestEntry(ePlatform_PC, 0x40, 100));
    b.AddData(NewTestEntry(ePlatform_Xbox, 0x0, 7));
    std::vector<uint8_t> bytes;
    ASSERT_EQ(WriteBinary(b, bytes), eMetaOp_Succeed);
    ASSERT_NE(GetEffectStateCrc(), 0u);
    const ByteBuilder header = BinaryHeader(GetEffectStateCrc(), 1, 0, 0x1, 0, 2);
    const ByteBuilder first = TestEntryBlock(ePlatform_PC, 0x40, 100), second = TestEntryBlock(ePlatform_Xbox, 0, 7);
    EXPECT_EQ(SplitStream(bytes).main, Join({&header, &first, &second}));
    EXPECT_EQ(b.mStateCrc, GetEffectStateCrc());

    // Read back: same header, the entries in order.
    K3EffectBinary back;
    ASSERT_EQ(ReadBinary(back, SplitStream(bytes).main), eMetaOp_Succeed);
    EXPECT_EQ(back.mStateCrc, GetEffectStateCrc());
    EXPECT_EQ(back.mVersion, 1);
    EXPECT_EQ(back.mEffectFeatures, 0x1u);
    ASSERT_EQ(Entries(back.GetDataList()), 2);
    EXPECT_EQ(back.GetDataList().GetHead()->mVariance, 0x40u);
    EXPECT_EQ(back.GetDataList().GetTail()->mPlatform, ePlatform_Xbox);
}

TEST_F(EffectBinaryTest, ReadingMakesAnEffectForEveryEntryOfThisPlatform) {
    const ByteBuilder header = BinaryHeader(0xDEAD, 1, 0, 0x1, 0, 3);
    const ByteBuilder a = TestEntryBlock(ePlatform_PC, 0x40, 100), b = TestEntryBlock(ePlatform_Xbox, 0x0, 1000),
                      c = TestEntryBlock(ePlatform_PC, 0x0, 20);
    K3EffectBinary binary;
    ASSERT_EQ(ReadBinary(binary, Join({&header, &a, &b, &c})), eMetaOp_Succeed);
    EXPECT_EQ(binary.mStateCrc, 0xDEADu); // read, not compared
    EXPECT_EQ(binary.GetResourceType(), eRenderResource_Effect);
    EXPECT_EQ(Entries(binary.GetDataList()), 3);
    EXPECT_EQ(binary.GetEffectList().GetCount(), 2);
    EXPECT_EQ(gLives.made, 2);
    EXPECT_EQ(binary.GetResourceSize(), 120);
    ASSERT_EQ(binary.GetEffectMap().size(), 2u);
    // The last made is at the front of the list.
    EXPECT_EQ(binary.GetEffectList().GetHead(), binary.GetEffectMap().at(0x0));
    EXPECT_EQ(binary.GetEffect(0x40), binary.GetEffectMap().at(0x40));
    EXPECT_EQ(gLives.made, 2);
    EXPECT_EQ(binary.FindData(0x0), binary.GetDataList().GetTail());
}

TEST_F(EffectBinaryTest, AnEntryOfAnUnknownTypeIsReportedAndSkipped) {
    struct Row {
        const char* what;
        const char* type;
        ByteBuilder rest; // the entry's bytes after its type
    };
    const Row rows[] = {
        {"no such type", "NoSuchEffectEntry", ByteBuilder().U32(1).U32(2).U32(3)},
        {"a type that is no variant", "String", ByteBuilder().Str("text")},
        {"the variant base, which makes no objects", "K3EffectBinaryDataCg", ByteBuilder().U32(9)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        mLines.clear();
        const ByteBuilder header = BinaryHeader(0, 1, 0, 0, 0, 2), good = TestEntryBlock(ePlatform_PC, 0, 8);
        ByteBuilder skipped;
        skipped.Block(ByteBuilder().Sym(row.type).Bytes(row.rest.Get()));
        K3EffectBinary binary;
        ASSERT_EQ(ReadBinary(binary, Join({&header, &skipped, &good})), eMetaOp_Succeed);
        EXPECT_EQ(Entries(binary.GetDataList()), 1);
        EXPECT_EQ(binary.GetResourceSize(), 8);
        const std::vector<SeenLine> lines = RenderLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, 0);
        // Names the binary (its type's name without a record) and the entry type's Symbol.
        EXPECT_NE(lines[0].text.find("Mesh"), std::string::npos) << lines[0].text;
        EXPECT_NE(lines[0].text.find(Symbol(row.type).DisplayText()), std::string::npos) << lines[0].text;
    }
}

TEST_F(EffectBinaryTest, CorruptCountsAndBlocksFailCleanly) {
    const ByteBuilder good = TestEntryBlock(ePlatform_PC, 0, 8);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"count beyond the data", [] { ByteBuilder h = BinaryHeader(0, 1, 0, 0, 0, 0x10000000); return h.Get(); }()},
        {"header cut short", std::vector<uint8_t>(12, 0)},
        {"entry block longer than the stream",
         [&] {
             ByteBuilder h = BinaryHeader(0, 1, 0, 0, 0, 1);
             std::vector<uint8_t> v = Join({&h, &good});
             v[24] = 0xFF; // the entry's block size
             return v;
         }()},
        {"entry cut inside its members",
         [&] {
             ByteBuilder h = BinaryHeader(0, 1, 0, 0, 0, 1);
             std::vector<uint8_t> v = Join({&h, &good});
             v.resize(v.size() - 6);
             const uint32_t block = uint32_t(v.size() - 24);
             std::memcpy(&v[24], &block, 4);
             return v;
         }()},
        {"second entry's type cut", [&] {
             ByteBuilder h = BinaryHeader(0, 1, 0, 0, 0, 2);
             std::vector<uint8_t> v = Join({&h, &good});
             const std::vector<uint8_t> second = {8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
             v.insert(v.end(), second.begin(), second.end());
             return v;
         }()},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        mLines.clear();
        K3EffectBinary binary;
        EXPECT_EQ(ReadBinary(binary, r.bytes), eMetaOp_Fail);
        EXPECT_EQ(binary.GetEffectList().GetCount(), 0);
        // Said once, naming the binary (its type's name without a record).
        const std::vector<SeenLine> lines = RenderLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].text.find("Mesh"), std::string::npos) << lines[0].text;
    }
}

TEST_F(EffectBinaryTest, OnlyAnotherPlatformsEntriesLoadButMakeNoEffect) {
    const ByteBuilder header = BinaryHeader(0, 1, 0, 0x1, 0, 2);
    const ByteBuilder a = TestEntryBlock(ePlatform_Xbox, 0x0, 64), b = TestEntryBlock(ePlatform_PS3, 0x40, 64);
    K3EffectBinary binary;
    ASSERT_EQ(ReadBinary(binary, Join({&header, &a, &b})), eMetaOp_Succeed);
    EXPECT_EQ(Entries(binary.GetDataList()), 2);
    for (uint32_t key : {0x0u, 0x40u, 0x30u, 0x1FFu, 0xFFFFFFFFu}) EXPECT_EQ(binary.GetEffect(key), nullptr) << key;
    EXPECT_EQ(binary.GetEffectList().GetCount(), 0);
    EXPECT_TRUE(binary.GetEffectMap().empty()); // nothing cached for a miss
    EXPECT_EQ(binary.GetResourceSize(), 0);
    EXPECT_EQ(gLives.made, 0);
}

TEST_F(EffectBinaryTest, KeysResolvingToOneVarianceShareOneEffect) {
    // Mesh at low quality: 0x10 and 0x20 both resolve to variance 0.
    K3EffectBinary binary(0, 0x1, 1);
    binary.AddData(NewTestEntry(ePlatform_PC, 0x0, 50));
    K3Effect* first = binary.GetEffect(0x10);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(binary.GetEffect(0x20), first);
    EXPECT_EQ(binary.GetEffect(0x30), first);
    EXPECT_EQ(binary.GetEffect(0x0), first);
    EXPECT_EQ(binary.PreloadEffect(0x20), first);
    EXPECT_EQ(binary.GetEffectList().GetCount(), 1);
    EXPECT_EQ(gLives.made, 1);
    EXPECT_EQ(binary.GetResourceSize(), 50);
    EXPECT_EQ(first->GetBinary(), &binary);
}

TEST_F(EffectBinaryTest, ReleasedEffectsAreMadeAgainFromTheKeptData) {
    K3EffectBinary source(0, 0x1, 0);
    source.AddData(NewTestEntry(ePlatform_PC, 0x40, 4096));
    PutBinary("Mesh_SKN_QHi.k3fxb", source);
    Handle<K3EffectBinary> handle(ResourceAddress(Symbol("Mesh_SKN_QHi.k3fxb")));
    K3EffectBinary* binary = handle.GetObject();
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(binary->GetHandleInfo(), handle.GetHandleObjectInfo());
    EXPECT_EQ(binary->GetResourceSize(), 4096);
    EXPECT_EQ(gLives.made, 1);

    K3RenderResource::ReleaseAllDeviceObjects();
    EXPECT_EQ(handle.GetObject(), binary); // data present: no reload
    EXPECT_EQ(gLives.ended, 1);
    EXPECT_EQ(binary->GetEffectList().GetCount(), 0);
    EXPECT_TRUE(binary->GetEffectMap().empty());
    EXPECT_EQ(binary->GetResourceSize(), 0);

    K3Effect* again = binary->GetEffect(0x40);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(gLives.made, 2);
    EXPECT_EQ(binary->GetResourceSize(), 4096);

    // A binary without a record keeps its effects.
    K3EffectBinary loose(0, 0, 0);
    loose.AddData(NewTestEntry(ePlatform_PC, 0x0, 1));
    ASSERT_NE(loose.GetEffect(0), nullptr);
    loose.ReleaseDeviceObjects();
    EXPECT_EQ(loose.GetEffectList().GetCount(), 1);
}

TEST_F(EffectBinaryTest, AttachReportsSizesOnlyWithDeviceMemory) {
    K3EffectBinary withMemory(0, 0, 0), without(0, 0, 0);
    withMemory.AddData(NewTestEntry(ePlatform_PC, 0x0, 8 * 1024));
    without.AddData(NewTestEntry(ePlatform_Xbox, 0x0, 8 * 1024));
    PutBinary("a.k3fxb", withMemory);
    PutBinary("b.k3fxb", without);
    Handle<K3EffectBinary> a(ResourceAddress(Symbol("a.k3fxb"))), b(ResourceAddress(Symbol("b.k3fxb")));
    ASSERT_NE(a.GetObject(), nullptr);
    ASSERT_NE(b.GetObject(), nullptr);
    EXPECT_EQ(a.GetHandleObjectInfo()->GetSecondarySizeKB(), 8);
    EXPECT_EQ(a.GetHandleObjectInfo()->GetSizeKB(), HandleObjectInfo::ToKilobytes(sizeof(K3EffectBinary)));
    // Without device memory the record keeps what the load set: the bytes read, nothing else.
    EXPECT_EQ(b.GetHandleObjectInfo()->GetSecondarySizeKB(), 0);
    EXPECT_EQ(b.GetHandleObjectInfo()->GetSizeKB(), HandleObjectInfo::ToKilobytes(mGame->Get("b.k3fxb")->size()));
    EXPECT_EQ(b.GetObject()->GetHandleInfo(), b.GetHandleObjectInfo());
}

TEST_F(EffectBinaryTest, Direct3DEntriesRoundTripAndMakeAnEffectWithoutPasses) {
    const ByteBuilder entry = effecttest::Direct3DEffectEntryBytes();
    const ByteBuilder header = BinaryHeader(GetEffectStateCrc(), 1, 16, 0, 0, 1);
    const std::vector<uint8_t> stored = Join({&header, &entry});

    K3EffectBinary binary;
    ASSERT_EQ(ReadBinary(binary, stored), eMetaOp_Succeed);
    ASSERT_EQ(Entries(binary.GetDataList()), 1);
    auto* hlsl = dynamic_cast<K3EffectBinaryDataHlsl_D3D*>(binary.GetDataList().GetHead());
    ASSERT_NE(hlsl, nullptr);
    ASSERT_EQ(hlsl->mPasses.GetSize(), 1);
    const K3EffectBinaryDataCg::Pass& p = hlsl->mPasses[0];
    EXPECT_EQ(p.mFragmentProgram.GetSize(), 6);
    EXPECT_EQ(p.mVertexParameters[1].mParameter, 158);
    EXPECT_EQ(p.mStateBlock.mData[2], 0x33u);
    EXPECT_EQ(p.mFragmentOffsets.GetSize(), 2);
    EXPECT_EQ(p.mNeededInterface, 0x13u);
    EXPECT_EQ(hlsl->mSamplerState[0].mStateMask.mData, 0x100u);
    EXPECT_TRUE(hlsl->mParameters.Contains(158));
    // This device takes no Direct3D byte code: one effect without passes, one report.
    ASSERT_EQ(binary.GetEffectList().GetCount(), 1);
    EXPECT_EQ(binary.GetEffect(0x40)->GetPassCount(), 0);
    EXPECT_EQ(binary.GetResourceSize(), 10); // both programs' bytes
    const std::vector<SeenLine> lines = RenderLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find("FX_Glow"), std::string::npos) << lines[0].text;

    std::vector<uint8_t> written;
    ASSERT_EQ(WriteBinary(binary, written), eMetaOp_Succeed);
    EXPECT_EQ(SplitStream(written).main, stored);
}

TEST_F(EffectBinaryTest, ANewDirect3DEntryAndPassHoldTheDefaults) {
    K3EffectBinaryDataHlsl_D3D e;
    EXPECT_EQ(e.mPlatform, ePlatform_PC);
    EXPECT_EQ(e.GetByteSize(), 0);
    K3EffectBinaryDataCg::Pass pass;
    EXPECT_EQ(pass.mStateBlock, K3RenderStateBlock::GetDefault());
    EXPECT_EQ(pass.mStateMask, K3RenderStateBlock::GetDefault());
    EXPECT_EQ(pass.mNeededInterface, 0u);
    EXPECT_EQ(GetMetaClassDescription<K3EffectBinaryDataCg>()->NewObject(), nullptr);
    EXPECT_EQ(GetMetaClassDescription<K3EffectBinaryData>()->NewObject(), nullptr);
    void* made = GetMetaClassDescription<K3RenderStateBlock>()->NewObject();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(*static_cast<K3RenderStateBlock*>(made), K3RenderStateBlock::GetDefault());
    GetMetaClassDescription<K3RenderStateBlock>()->DeleteObject(made);
}

// Releases after the binaries in the list and notes the effect type of the binary its
// record holds then.
class Watcher final : public K3RenderResource {
public:
    explicit Watcher(HandleObjectInfo* record) : mpRecord(record) {}
    void ReleaseDeviceObjects() override {
        auto* binary = static_cast<K3EffectBinary*>(mpRecord->GetObject());
        mSeenType = binary ? binary->GetEffectType() : -2;
    }
    HandleObjectInfo* mpRecord;
    int32_t mSeenType = -1;
};

TEST_F(EffectBinaryTest, AReloadAskedForDuringTheReleaseWalkRunsAfterIt) {
    K3EffectBinary empty(3, 0, 0), changed(5, 0, 0);
    PutBinary("empty.k3fxb", empty);
    Handle<K3EffectBinary> handle(ResourceAddress(Symbol("empty.k3fxb")));
    ASSERT_NE(handle.GetObject(), nullptr);
    EXPECT_EQ(handle.GetObject()->GetEffectType(), 3);
    PutBinary("empty.k3fxb", changed); // what the reload will find
    Watcher watcher(handle.GetHandleObjectInfo());
    // Through the device's reset: the release walk, the device reset, the restore walk.
    RenderDevice::RequestReset();
    ASSERT_EQ(RenderDevice::ResetIfNeeded(), 1);
    // The walk still met the old binary after its release asked for the reload ...
    EXPECT_EQ(watcher.mSeenType, 3);
    // ... and the reload ran once the walk was over.
    K3EffectBinary* after = handle.GetObject();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->GetEffectType(), 5);
    EXPECT_EQ(after->GetHandleInfo(), handle.GetHandleObjectInfo());
}

} // namespace
