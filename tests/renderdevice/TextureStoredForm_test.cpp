// The "d3dtx" stored form: hand-made bytes from the format's table against our writer,
// the reader's rules, the meta operations and Clear.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include "core/ConsoleBase.h"
#include "core/EngineHeap.h"
#include "core/FunctionBase.h"
#include "renderdevice/support/TextureFixture.h"

using namespace texturetest;

namespace {

// Members 1 to 21 of a texture as the table stores them.
ByteBuilder Members(const char* name, uint32_t levels, uint32_t w, uint32_t h, int32_t format, int32_t type) {
    ByteBuilder b;
    b.U32(4);                                  // mVersion
    b.Block(ByteBuilder().U32(0x111));         // mSamplerState
    b.Block(ByteBuilder().U32(ePlatform_PC));  // mPlatform
    b.Block(ByteBuilder().Str(name));          // mName
    b.Block(ByteBuilder().Str(""));            // mImportName
    b.F32(1.0f);                               // mImportScale
    b.Chars("0");                              // mToolProps
    b.U32(levels).U32(w).U32(h).U32(uint32_t(format)).U32(0).U32(uint32_t(type)).U32(0);
    b.F32(6.0f).F32(-1.0f).U32(uint32_t(-1)).U32(uint32_t(-1));
    b.Floats({0, 0, 1, 1});                    // mUVOffset, mUVScale
    b.Block(ByteBuilder().U32(0));             // mToonRegions
    return b;
}

struct Region {
    int32_t mip, count, size, pitch;
};

ByteBuilder Headers(std::initializer_list<Region> regions, int32_t aux, int32_t total) {
    ByteBuilder b;
    b.U32(uint32_t(regions.size())).U32(uint32_t(aux)).U32(uint32_t(total));
    for (const Region& r : regions) b.U32(uint32_t(r.mip)).U32(uint32_t(r.count)).U32(uint32_t(r.size)).U32(uint32_t(r.pitch));
    return b;
}

std::vector<uint8_t> Concat(const ByteBuilder& a, const ByteBuilder& b) {
    std::vector<uint8_t> out = a.Get();
    out.insert(out.end(), b.Get().begin(), b.Get().end());
    return out;
}

class TextureStoredFormTest : public TextureFixture {};

TEST_F(TextureStoredFormTest, OurWriterMatchesTheHandMadeBytes) {
    struct Row {
        const char* what;
        int32_t format, w, h, levels;
        std::initializer_list<Region> regions;
        int32_t total;
    };
    const Row rows[] = {
        {"4 x 4 ARGB8, 3 levels", eSurface_ARGB8, 4, 4, 3, {{2, 1, 4, 4}, {1, 1, 16, 8}, {0, 1, 64, 16}}, 84},
        {"2 x 2 A8 rows padded to 4 bytes", eSurface_A8, 2, 2, 2, {{1, 1, 4, 4}, {0, 1, 8, 4}}, 12},
        {"8 x 8 DXT1, 2 levels", eSurface_DXT1, 8, 8, 2, {{1, 1, 8, 8}, {0, 1, 32, 16}}, 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        K3Texture t;
        MakeFilled(t, row.format, row.w, row.h, row.levels);
        t.mName = "texture";
        t.mType = eTxStandard;
        std::vector<uint8_t> bytes;
        ASSERT_EQ(WriteTexture(t, bytes), eMetaOp_Succeed);
        const Sections s = SplitStream(bytes);
        const ByteBuilder expected = Members("texture", uint32_t(row.levels), uint32_t(row.w), uint32_t(row.h),
                                             row.format, eTxStandard);
        EXPECT_EQ(s.main, Concat(expected, Headers(row.regions, 0, row.total)));
        // The data, smallest level first, each row padded to its pitch.
        std::vector<uint8_t> data;
        for (int32_t level = row.levels - 1; level >= 0; --level) {
            const std::vector<uint8_t> rowsOf = LevelBytes(t, level);
            const Region& r = *(row.regions.begin() + (row.levels - 1 - level));
            const size_t rowBytes = rowsOf.size() / size_t(r.size / r.pitch);
            for (size_t at = 0; at < rowsOf.size(); at += rowBytes) {
                data.insert(data.end(), rowsOf.begin() + long(at), rowsOf.begin() + long(at + rowBytes));
                data.resize(data.size() + size_t(r.pitch) - rowBytes, 0);
            }
        }
        EXPECT_EQ(s.async, data);
    }
}

TEST_F(TextureStoredFormTest, TheFixedBytesOfTheFirstItems) {
    K3Texture t;
    MakeFilled(t, eSurface_ARGB8, 1, 1, 1);
    t.mName = "texture";
    std::vector<uint8_t> bytes;
    ASSERT_EQ(WriteTexture(t, bytes), eMetaOp_Succeed);
    const std::vector<uint8_t> main = SplitStream(bytes).main;
    ASSERT_GE(main.size(), 48u);
    EXPECT_EQ(Le32(&main[4]), 8u);   // sampler block
    EXPECT_EQ(Le32(&main[12]), 8u);  // platform block
    EXPECT_EQ(Le32(&main[20]), 15u); // name block
    EXPECT_EQ(Le32(&main[24]), 7u);
    EXPECT_EQ(std::string(main.begin() + 28, main.begin() + 35), "texture");
    EXPECT_EQ(main[35 + 8 + 4], '0'); // after the import-name block and the scale
}

TEST_F(TextureStoredFormTest, WriteReadWriteIsByteIdenticalAndLoadsEveryLevel) {
    K3Texture t;
    MakeFilled(t, eSurface_ARGB8, 8, 4, 0);
    K3ToonGradientRegion region;
    region.mColor = Color(0.25f, 0.5f, 0.75f, 1.0f);
    region.mSize = 3.5f;
    region.mGradientSize = -2.0f;
    t.mToonRegions.PushBack(region);
    t.mToonRegions.PushBack(K3ToonGradientRegion());
    std::vector<uint8_t> first, second;
    ASSERT_EQ(WriteTexture(t, first), eMetaOp_Succeed);

    K3Texture back;
    ASSERT_EQ(ReadTexture(back, first), eMetaOp_Succeed);
    back.LoadAllMips();
    // The chain stops where the smaller side would drop below one pixel: 8 x 4, 4 x 2, 2 x 1.
    EXPECT_EQ(back.mNumMipLevelsLoaded, 3u);
    EXPECT_FALSE(back.HasDataStream());
    for (int32_t level = 0; level < 3; ++level) EXPECT_EQ(LevelBytes(back, level), LevelBytes(t, level)) << level;
    ASSERT_EQ(back.mToonRegions.GetSize(), 2);
    EXPECT_EQ(back.mToonRegions[0].mColor, region.mColor);
    EXPECT_EQ(back.mToonRegions[0].mSize, 3.5f);
    EXPECT_EQ(back.mToonRegions[0].mGradientSize, -2.0f);
    EXPECT_EQ(back.mToonRegions[1].mColor, Color(0, 0, 0, 1));
    ASSERT_EQ(WriteTexture(back, second), eMetaOp_Succeed);
    EXPECT_EQ(first, second);
}

TEST_F(TextureStoredFormTest, ReadingRules) {
    // A 1 x 1 ARGB8 texture of one level, its one region as given.
    const std::vector<uint8_t> pixel = {1, 2, 3, 4};
    struct Row {
        const char* what;
        ByteBuilder tail; // stream header, regions, auxiliary data
        std::vector<uint8_t> async;
        bool version5;
        uint32_t loaded;
        uint32_t flagsAfter; // stream flag bit 0
        std::vector<uint8_t> pixel;
    };
    Row rows[] = {
        {"mip count 0 reads as 1", Headers({{0, 0, 4, 4}}, 0, 4), pixel, true, 1, 0, pixel},
        {"an auxiliary block is skipped whatever its size",
         ByteBuilder().Bytes(Headers({{0, 1, 4, 4}}, 2, 4).Get()).Block(ByteBuilder().U32(9).U32(9).U32(9)), pixel,
         true, 1, 0, pixel},
        {"no data: no window and no pixels", Headers({{0, 1, 4, 4}}, 0, 0), {}, true, 0, 0, {0, 0, 0, 0}},
        {"no streamed section: every level now, flag bit 0 set", Headers({{0, 1, 4, 4}}, 0, 4), pixel, false, 1, 1,
         pixel},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        Sections s{Concat(Members("", 1, 1, 1, eSurface_ARGB8, eTxStandard), row.tail), row.async};
        K3Texture t;
        uint32_t flags = 0;
        ASSERT_EQ(ReadTexture(t, JoinStream(s, row.version5), &flags), eMetaOp_Succeed);
        ASSERT_EQ(t.mRegionHeaders.size(), 1u);
        EXPECT_EQ(t.mRegionHeaders[0].mMipCount, 1);
        EXPECT_EQ(flags & 1u, row.flagsAfter);
        t.LoadAllMips();
        EXPECT_EQ(t.mNumMipLevelsLoaded, row.loaded);
        EXPECT_FALSE(t.HasDataStream());
        if (row.loaded) {
            EXPECT_EQ(LevelBytes(t, 0), row.pixel);
        }
    }
}

TEST_F(TextureStoredFormTest, TheResourceTypeFollowsTheTextureType) {
    const std::vector<std::pair<int32_t, int32_t>> types = {
        {1, eRenderResource_LightmapTexture},  {9, eRenderResource_LightmapTexture},
        {10, eRenderResource_LightmapTexture}, {17, eRenderResource_LightmapTexture},
        {2, eRenderResource_NormalmapTexture}, {3, eRenderResource_NormalmapTexture},
        {8, eRenderResource_DetailTexture},    {11, eRenderResource_DetailTexture},
        {15, eRenderResource_DiffuseTexture},  {0, eRenderResource_MiscTexture},
        {12, eRenderResource_MiscTexture},     {99, eRenderResource_MiscTexture}};
    for (const auto& [type, resource] : types) {
        Sections s{Concat(Members("", 1, 1, 1, eSurface_ARGB8, type), Headers({{0, 1, 4, 4}}, 0, 4)), {1, 2, 3, 4}};
        K3Texture t;
        ASSERT_EQ(ReadTexture(t, JoinStream(s)), eMetaOp_Succeed);
        EXPECT_EQ(t.GetResourceType(), resource) << type;
    }
}

TEST_F(TextureStoredFormTest, ATextureMissingLevelsWritesNothing) {
    for (bool allocated : {false, true}) {
        SCOPED_TRACE(allocated ? "allocated, not loaded" : "not allocated");
        K3Texture t;
        MakeFilled(t, eSurface_ARGB8, 4, 4, 3);
        if (allocated) t.mNumMipLevelsLoaded = 2;
        else t.mNumMipLevelsAllocated = 2;
        MetaStream meta;
        Ptr<DataStream> out = EmptyStream();
        ASSERT_TRUE(meta.Open(out, MetaStreamInterface::eMode_Write, 0));
        EXPECT_EQ(t.Serialize(meta), eMetaOp_NotApplicable);
        EXPECT_EQ(meta.GetPos(), 0u);
    }
}

// A level count beyond the chain of its size (set by hand; a read refuses it) writes
// nothing and reserves nothing for its regions.
TEST_F(TextureStoredFormTest, ALevelCountBeyondTheChainWritesNothing) {
    for (uint32_t levels : {4u, 1000u, 0x7FFFFFFFu}) {
        SCOPED_TRACE(levels);
        K3Texture t;
        MakeFilled(t, eSurface_ARGB8, 4, 4, 3);
        t.mNumMipLevels = t.mNumMipLevelsAllocated = t.mNumMipLevelsLoaded = levels;
        MetaStream meta;
        Ptr<DataStream> out = EmptyStream();
        ASSERT_TRUE(meta.Open(out, MetaStreamInterface::eMode_Write, 0));
        EXPECT_EQ(t.Serialize(meta), eMetaOp_Fail);
        EXPECT_EQ(meta.GetPos(), 0u);
        t.mNumMipLevels = t.mNumMipLevelsAllocated = t.mNumMipLevelsLoaded = 3;
    }
}

// Stored sizes beyond the device's largest texture and mip counts beyond the chain are
// refused from the members alone: nothing is allocated for them.
TEST_F(TextureStoredFormTest, HostileSizesAndMipCountsAreRefusedAtRead) {
    struct Row {
        uint32_t w, h, levels;
        bool refused;
    };
    const Row rows[] = {
        {65536, 65536, 1, true}, {16384, 16384, 1, true}, {8193, 1, 1, true}, {1, 8193, 1, true},
        {4, 4, 1000, true},      {4, 4, 0x7FFFFFFF, true}, {4, 4, 4, true},   {8192, 8192, 0xFFFFFFFF, true},
        {4, 4, 3, false},        {8192, 1, 14, false},     {1, 1, 1, false},
        {0, 0, 1, true},         {0, 4, 1, true},          {4, 0, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.w << " x " << row.h << ", " << row.levels << " levels");
        const ByteBuilder tail = Headers({{int32_t(row.levels) - 1, 1, 4, 4}}, 0, 4);
        const std::vector<uint8_t> stored =
            JoinStream({Concat(Members("hostile.d3dtx", row.levels, row.w, row.h, eSurface_ARGB8, eTxStandard), tail),
                        {1, 2, 3, 4}});
        ASSERT_LT(stored.size(), 220u);
        GetEngineConsole()->ClearLines();
        State().calls.clear();
        const uint64_t heapBefore = EngineHeap::GetBytesInUse();
        EngineHeap::ResetPeakBytesInUse();
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        {
            K3Texture t;
            ASSERT_EQ(ReadTexture(t, stored), row.refused ? eMetaOp_Fail : eMetaOp_Succeed);
            if (row.refused) {
                EXPECT_TRUE(t.mRegionHeaders.empty());
                EXPECT_FALSE(t.HasDataStream());
                EXPECT_EQ(t.mNumMipLevels, 0u);
            } else {
                t.LoadAllMips();
                EXPECT_EQ(t.mNumMipLevelsLoaded, 1u);
            }
        }
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        EXPECT_LT(EngineHeap::GetPeakBytesInUse() - heapBefore, 4u << 20);
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024) << "kB";
        EXPECT_EQ(Count("CreateTexture"), row.refused ? 0 : 1);
        ASSERT_EQ(GetEngineConsole()->GetLineCount(), row.refused ? 1u : 0u);
        if (row.refused) {
            EXPECT_NE(GetEngineConsole()->GetLine(0).mText.find("hostile.d3dtx"), String::npos);
        }
    }
}

// The levels a texture names are checked against its data before the device makes any:
// a few hundred bytes cannot ask for the largest levels. A small texture may still store
// only its smallest levels.
TEST_F(TextureStoredFormTest, LevelsTheDataCannotFillAreRefusedBeforeTheDeviceMakesThem) {
    struct Row {
        const char* what;
        uint32_t w, h, levels;
        int32_t format;
        std::vector<Region> regions;
        uint32_t dataBytes;
        bool refused;
        // Levels loaded, when fewer than the regions: a level its region does not cover is
        // left unloaded with one report, not filled with bytes nobody stored.
        int loaded = -1;
    };
    std::vector<Region> allLevels; // 8192 x 8192, 14 levels, 4 bytes each
    for (int32_t l = 13; l >= 0; --l) allLevels.push_back({l, 1, 4, 4});
    const Row rows[] = {
        {"the largest level in 4 bytes", 8192, 8192, 1, eSurface_ARGB8, {{0, 1, 4, 4}}, 4, true},
        {"every level in 4 bytes", 8192, 8192, 14, eSurface_ARGB8, allLevels, 56, true},
        {"a region claiming its level's size beyond the data", 8192, 8192, 1, eSurface_ARGB8,
         {{0, 1, 8192 * 8192 * 4, 8192 * 4}}, 4, true},
        {"a block format's largest level", 8192, 8192, 1, eSurface_DXT5, {{0, 1, 16, 16}}, 16, true},
        {"1 MB in 4 bytes", 512, 512, 1, eSurface_ARGB8, {{0, 1, 4, 4}}, 4, true},
        {"256 KB in 4 bytes", 256, 256, 1, eSurface_ARGB8, {{0, 1, 4, 1024}}, 4, false, 0},
        {"a 1 x 8192 level in 64 bytes", 1, 8192, 1, eSurface_ARGB8, {{0, 1, 64, 4}}, 64, false, 0},
        {"the last row short", 4, 4, 1, eSurface_ARGB8, {{0, 1, 60, 16}}, 60, false, 0},
        {"the last row's padding left out", 3, 2, 1, eSurface_ARGB8, {{0, 1, 28, 16}}, 28, false},
        {"exact levels", 4, 4, 3, eSurface_ARGB8, {{2, 1, 4, 4}, {1, 1, 16, 8}, {0, 1, 64, 16}}, 84, false},
        {"a block format exact", 8, 8, 2, eSurface_DXT1, {{1, 1, 8, 8}, {0, 1, 32, 16}}, 40, false},
        {"only the smallest level stored", 8192, 1, 14, eSurface_ARGB8, {{13, 1, 4, 4}}, 4, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ByteBuilder tail;
        tail.U32(uint32_t(row.regions.size())).U32(0).U32(row.dataBytes);
        for (const Region& r : row.regions)
            tail.U32(uint32_t(r.mip)).U32(uint32_t(r.count)).U32(uint32_t(r.size)).U32(uint32_t(r.pitch));
        const std::vector<uint8_t> stored =
            JoinStream({Concat(Members("short.d3dtx", row.levels, row.w, row.h, row.format, eTxStandard), tail),
                        std::vector<uint8_t>(row.dataBytes, 9)});
        ASSERT_LT(stored.size(), 600u);
        GetEngineConsole()->ClearLines();
        State().calls.clear();
        K3Texture t;
        ASSERT_EQ(ReadTexture(t, stored), row.refused ? eMetaOp_Fail : eMetaOp_Succeed);
        t.LoadAllMips();
        if (row.refused) {
            EXPECT_EQ(Count("CreateTexture"), 0);
            EXPECT_FALSE(t.HasDataStream());
            ASSERT_EQ(GetEngineConsole()->GetLineCount(), 1u);
            EXPECT_NE(GetEngineConsole()->GetLine(0).mText.find("short.d3dtx"), String::npos);
        } else {
            EXPECT_EQ(t.mNumMipLevelsLoaded, row.loaded < 0 ? row.regions.size() : size_t(row.loaded));
            ASSERT_EQ(GetEngineConsole()->GetLineCount(), row.loaded < 0 ? 0u : 1u);
            if (row.loaded >= 0) {
                EXPECT_NE(GetEngineConsole()->GetLine(0).mText.find("short.d3dtx"), String::npos);
            }
        }
    }
}

// A format the device cannot hold is said once, naming the texture, and nothing is made.
TEST_F(TextureStoredFormTest, AnUnsupportedFormatIsReportedOnce) {
    Sections s{Concat(Members("odd.d3dtx", 1, 4, 4, eSurface_PVRTC4, eTxStandard), Headers({{0, 1, 8, 8}}, 0, 8)),
               std::vector<uint8_t>(8, 7)};
    K3Texture t;
    ASSERT_EQ(ReadTexture(t, JoinStream(s)), eMetaOp_Succeed);
    t.LoadAllMips();
    t.RequestMips();
    t.LoadAllMips();
    ASSERT_EQ(GetEngineConsole()->GetLineCount(), 1u);
    EXPECT_NE(GetEngineConsole()->GetLine(0).mText.find("odd.d3dtx"), String::npos);
    EXPECT_EQ(Count("CreateTexture"), 0);
}

// A region claiming more levels than the texture has loads what it has.
TEST_F(TextureStoredFormTest, ARegionsMipCountCannotLoadMoreLevelsThanExist) {
    for (int32_t count : {2, 1000, 0x7FFFFFFF}) {
        SCOPED_TRACE(count);
        Sections s{Concat(Members("", 1, 1, 1, eSurface_ARGB8, eTxStandard), Headers({{0, count, 4, 4}}, 0, 4)),
                   {1, 2, 3, 4}};
        K3Texture t;
        ASSERT_EQ(ReadTexture(t, JoinStream(s)), eMetaOp_Succeed);
        t.LoadAllMips();
        EXPECT_EQ(t.mNumMipLevelsLoaded, 1u);
        EXPECT_TRUE(t.IsFullyLoaded());
    }
}

// The device refuses a chain longer than its size allows and a side beyond its limit.
TEST_F(TextureStoredFormTest, TheDeviceRefusesImpossibleChainsAndSizes) {
    EXPECT_EQ(RenderDevice::GetDeviceCaps().MaxTextureWidth, 8192u);
    EXPECT_EQ(RenderDevice::GetDeviceCaps().MaxTextureHeight, 8192u);
    d3d::Device* device = RenderDevice::GetDevice();
    ASSERT_NE(device, nullptr);
    struct Row {
        uint32_t w, h, levels;
        d3d::HRESULT answer;
    };
    const Row rows[] = {{4, 4, 3, d3d::kOk},    {4, 1, 3, d3d::kOk},          {4, 4, 4, d3d::kInvalidCall},
                        {4, 4, 0, d3d::kOk},    {8192, 1, 14, d3d::kOk},   {8193, 1, 1, d3d::kInvalidCall},
                        {1, 8193, 1, d3d::kInvalidCall}, {1, 1, 0x7FFFFFFF, d3d::kInvalidCall}};
    for (const Row& row : rows) {
        std::unique_ptr<d3d::Texture> out;
        EXPECT_EQ(device->CreateTexture(row.w, row.h, row.levels, 0, d3d::kFmtA8R8G8B8, d3d::kPoolScratch, out),
                  row.answer)
            << row.w << " x " << row.h << ", " << row.levels;
        if (row.answer == d3d::kOk && out) {
            EXPECT_EQ(out->GetLevelCount(), row.levels ? row.levels : 3u);
        }
    }
}

// ---- meta operations and Clear

int gCleared = 0;
const MetaClassDescription* gClearedWith = nullptr;
void* gClearedTexture = nullptr;

class NoteClear final : public FunctionBase {
public:
    bool Equals(const FunctionBase& o) const override { return dynamic_cast<const NoteClear*>(&o) != nullptr; }
    void Call1(void* v, const MetaClassDescription* d) override {
        ++gCleared;
        gClearedTexture = v;
        gClearedWith = d;
    }
};

TEST_F(TextureStoredFormTest, MetaOperations) {
    MetaClassDescription* desc = GetMetaClassDescription<K3Texture>();
    K3Texture t;
    MakeFilled(t, eSurface_ARGB8, 64, 64, 1); // 16 KB on the device
    Ptr<HandleObjectInfo> record = mCache->CreateHandleObjectInfo(ResourceAddress(Symbol("t.d3dtx")), nullptr, desc);
    ASSERT_TRUE(record);
    EXPECT_EQ(Meta::PerformOperation(&t, desc, nullptr, MetaOperation_AttachToHandle, record.get()), eMetaOp_Succeed);
    EXPECT_EQ(t.mpHandleInfo, record.get());
    EXPECT_EQ(record->GetSecondarySizeKB(), 16);
    EXPECT_EQ(record->GetSizeKB(), HandleObjectInfo::ToKilobytes(sizeof(K3Texture)));
    float length = 0;
    EXPECT_EQ(Meta::PerformOperation(&t, desc, nullptr, MetaOperation_GetLength, &length), eMetaOp_Succeed);
    EXPECT_EQ(length, -1.0f);
    const String name("named.d3dtx");
    EXPECT_EQ(Meta::PerformOperation(&t, desc, nullptr, MetaOperation_SetObjectName, const_cast<String*>(&name)),
              eMetaOp_Succeed);
    EXPECT_EQ(t.mName, name);
    EXPECT_EQ(Meta::PerformOperation(&t, desc, nullptr, MetaOperation_AddToChore, nullptr), eMetaOp_Succeed);

    // LoadDependantResources loads every level of a texture read for streaming.
    K3Texture streamed;
    ASSERT_EQ(ReadTexture(streamed, StoredTexture(eSurface_ARGB8, 8, 8, 4)), eMetaOp_Succeed);
    EXPECT_EQ(Meta::PerformOperation(&streamed, desc, nullptr, MetaOperation_LoadDependantResources, nullptr),
              eMetaOp_Succeed);
    EXPECT_EQ(streamed.mNumMipLevelsLoaded, 4u);
    record->SetObject(nullptr);
}

TEST_F(TextureStoredFormTest, ClearCancelsTheReadCallsTheCallbacksOnceAndForgetsTheTexture) {
    gCleared = 0;
    K3Texture t;
    ASSERT_EQ(ReadTexture(t, StoredTexture(eSurface_ARGB8, 8, 8, 4)), eMetaOp_Succeed);
    ASSERT_NE(t.GetPendingRequest(), 0u);
    ASSERT_TRUE(t.HasDataStream());
    t.GetClearCallbacks().Add(new NoteClear);
    t.Clear();
    EXPECT_EQ(t.GetPendingRequest(), 0u);
    EXPECT_FALSE(t.HasDataStream());
    EXPECT_EQ(gCleared, 1);
    EXPECT_EQ(gClearedTexture, &t);
    EXPECT_EQ(gClearedWith, GetMetaClassDescription<K3Texture>());
    EXPECT_EQ(t.GetDeviceTexture(), nullptr);
    EXPECT_EQ(t.GetResourceSize(), 0);
    EXPECT_EQ(t.mWidth + t.mHeight + t.mNumMipLevels, 0u);
    EXPECT_EQ(t.mType, 0);
    EXPECT_EQ(t.mSurfaceFormat, eSurface_Unknown);
    t.Clear();
    EXPECT_EQ(gCleared, 1);
}

TEST_F(TextureStoredFormTest, AGrowingArrayKeepsEveryTextureAndReleasesNothingTwice) {
    gCleared = 0;
    {
        // Growth copies every texture into new storage, then destroys the old ones.
        std::vector<K3Texture> textures;
        for (int i = 0; i < 12; ++i) {
            textures.emplace_back();
            MakeFilled(textures.back(), eSurface_ARGB8, 4, 4, 1);
        }
        textures[0].GetClearCallbacks().Add(new NoteClear);
        // A texture still loading when the array grows.
        ASSERT_EQ(ReadTexture(textures[1], StoredTexture(eSurface_ARGB8, 8, 8, 4)), eMetaOp_Succeed);
        for (int i = 0; i < 40; ++i) textures.emplace_back();
        EXPECT_EQ(State().texturesAlive, 12);
        EXPECT_EQ(K3RenderResource::GetTotalResourceSize(), 11 * 64 + int32_t(K3Texture::EstimateSize(0, 8, 8, 4)));
        for (int i = 0; i < 12; ++i) {
            EXPECT_NE(textures[i].GetDeviceTexture(), nullptr) << i;
            EXPECT_EQ(textures[i].GetPendingRequest(), 0u) << i;
        }
        EXPECT_EQ(LevelBytes(textures[5], 0).size(), 64u);
        EXPECT_EQ(gCleared, 0);
    }
    EXPECT_EQ(gCleared, 1);
    EXPECT_EQ(State().texturesAlive, 0);
    EXPECT_EQ(K3RenderResource::GetTotalResourceSize(), 0);
}

} // namespace
