// Textures on the (fake) device: format arithmetic, creation and its retries, the texture
// quality, growing the allocated levels, locks, the single-channel block emulation, the
// fills, and streaming of the stored levels.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "core/ConsoleBase.h"
#include "renderdevice/support/TextureFixture.h"
#include "resource/Handle.h"

using namespace texturetest;

namespace {

class TextureDeviceTest : public TextureFixture {
protected:
    void TearDown() override {
        RenderDevice::SetTextureQuality(0);
        TextureFixture::TearDown();
    }
    static std::string Console() {
        std::string text;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i) text += GetEngineConsole()->GetLine(i).mText;
        return text;
    }
    static d3d::SurfaceDesc TopLevel(const K3Texture& t) {
        d3d::SurfaceDesc desc;
        if (t.GetDeviceTexture()) t.GetDeviceTexture()->GetLevelDesc(0, desc);
        return desc;
    }
};

TEST_F(TextureDeviceTest, FormatArithmetic) {
    struct Row {
        int32_t format;
        uint32_t w, h, mips, estimate;
    };
    const Row rows[] = {
        {eSurface_ARGB8, 256, 64, 7, 87376},
        {eSurface_DXT1, 256, 256, 7, 43688},
        {eSurface_DXT5, 4, 4, 1, 16},
        {eSurface_A8, 1, 1, 1, 1},
        {eSurface_ARGB8, 1, 512, 1, 2048}, // a 1-pixel side ends the chain at once
        {eSurface_PVRTC2, 16, 16, 2, 80},
        {-5, 8, 8, 4, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(K3Texture::ComputeMipCount(r.format, r.w, r.h), r.mips) << r.format << " " << r.w;
        EXPECT_EQ(K3Texture::EstimateSize(r.format, r.w, r.h, 0), r.estimate) << r.format << " " << r.w;
    }
    EXPECT_EQ(K3Texture::EstimateSize(eSurface_ARGB8, 2, 2, 5), 16u + 4u); // stops after the 1 x 1 level
}

TEST_F(TextureDeviceTest, TextureQualityLimitsTheAllocatedChain) {
    struct Row {
        const char* what;
        int32_t quality, format, size, levels, type;
        uint32_t allocated, top;
    };
    const Row rows[] = {
        {"quality 2 drops two levels", 2, eSurface_ARGB8, 512, 10, eTxStandard, 8, 128},
        {"an environment map keeps them all", 2, eSurface_ARGB8, 512, 10, eTxEnvMap, 10, 512},
        {"a 1-level texture keeps its level", 2, eSurface_ARGB8, 4, 1, eTxStandard, 1, 4},
        {"DXT1 never tops out at a side not a multiple of 4", 2, eSurface_DXT1, 20, 3, eTxStandard, 3, 20},
        {"DXT1 drops to a side of 8", 1, eSurface_DXT1, 16, 3, eTxStandard, 2, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RenderDevice::SetTextureQuality(0);
        K3Texture source;
        MakeFilled(source, row.format, row.size, row.size, row.levels);
        source.mType = row.type;
        std::vector<uint8_t> stored;
        ASSERT_EQ(WriteTexture(source, stored), eMetaOp_Succeed);

        RenderDevice::SetTextureQuality(row.quality);
        K3Texture t;
        ASSERT_EQ(ReadTexture(t, stored), eMetaOp_Succeed);
        t.LoadAllMips();
        EXPECT_EQ(t.mNumMipLevelsAllocated, row.allocated);
        EXPECT_EQ(t.GetDeviceTexture()->GetLevelCount(), row.allocated);
        EXPECT_EQ(TopLevel(t).Width, row.top);
        EXPECT_EQ(t.mNumMipLevelsLoaded, t.GetQualityLimitedMipCount());
        EXPECT_FALSE(t.HasDataStream());
        for (int32_t level = int32_t(row.levels) - 1; level >= row.levels - int32_t(t.mNumMipLevelsLoaded); --level)
            EXPECT_EQ(LevelBytes(t, level), LevelBytes(source, level)) << level;
    }
}

TEST_F(TextureDeviceTest, GrowingTheLevelsKeepsTheSmallOnesAndReleasesTheOldTexture) {
    K3Texture t;
    t.mWidth = t.mHeight = 16;
    t.mNumMipLevels = 5;
    t.mSurfaceFormat = eSurface_ARGB8;
    ASSERT_TRUE(t.EnsureAllocatedLevels(2));
    EXPECT_EQ(t.mNumMipLevelsAllocated, 2u);
    EXPECT_EQ(TopLevel(t).Width, 2u);
    t.mNumMipLevelsLoaded = 2;
    for (int32_t level : {3, 4}) {
        K3TextureLock lock;
        auto* bits = static_cast<uint8_t*>(t.Lock(lock, -1, level, false, true));
        ASSERT_NE(bits, nullptr);
        std::memset(bits, 0x10 * level, size_t(lock.mPitch) * lock.mBlocksDown);
        t.UnlockAndClear(lock);
    }
    const std::vector<uint8_t> two = LevelBytes(t, 3), one = LevelBytes(t, 4);
    ASSERT_TRUE(t.EnsureAllocatedLevels(4));
    EXPECT_EQ(t.mNumMipLevelsAllocated, 4u);
    EXPECT_EQ(TopLevel(t).Width, 8u);
    EXPECT_EQ(State().texturesAlive, 1);
    EXPECT_EQ(t.GetResourceSize(), int32_t(K3Texture::EstimateSize(eSurface_ARGB8, 8, 8, 4)));
    EXPECT_EQ(LevelBytes(t, 3), two);
    EXPECT_EQ(LevelBytes(t, 4), one);
    // Fewer levels than held: nothing is made.
    const int creates = Count("CreateTexture");
    EXPECT_TRUE(t.EnsureAllocatedLevels(3));
    EXPECT_EQ(Count("CreateTexture"), creates);
}

TEST_F(TextureDeviceTest, CreationRetriesAfterOutOfMemory) {
    struct Row {
        const char* what;
        std::vector<d3d::HRESULT> answers;
        int attempts;
        bool made;
        std::vector<const char*> hints;
    };
    const Row rows[] = {
        {"made at once", {}, 1, true, {}},
        {"made at the second attempt", {d3d::kOutOfMemory}, 2, true, {"sizeHint is 256"}},
        {"four attempts at most",
         {d3d::kOutOfMemory, d3d::kOutOfMemory, d3d::kOutOfMemory, d3d::kOutOfMemory},
         4,
         false,
         {"sizeHint is 256", "sizeHint is 1024", "sizeHint is 2304"}},
        {"another error is not retried", {d3d::kInvalidCall}, 1, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GetEngineConsole()->ClearLines();
        State().calls.clear();
        for (d3d::HRESULT hr : row.answers) State().results["CreateTexture"].push_back(hr);
        K3Texture t;
        K3TextureDesc desc;
        desc.mFormat = eSurface_ARGB8;
        desc.mWidth = desc.mHeight = 8;
        desc.mNumMips = 1;
        EXPECT_TRUE(t.CreateFromDescription(desc));
        State().results["CreateTexture"].clear();
        EXPECT_EQ(Count("CreateTexture"), row.attempts);
        EXPECT_EQ(t.GetDeviceTexture() != nullptr, row.made);
        EXPECT_EQ(t.GetResourceSize(), row.made ? 256 : 0);
        EXPECT_EQ(t.mNumMipLevelsLoaded, 1u);
        for (const char* hint : row.hints) EXPECT_NE(Console().find(hint), std::string::npos) << hint;
        EXPECT_EQ(Console().find("sizeHint is 3136"), std::string::npos);
    }
}

TEST_F(TextureDeviceTest, CreationFromDescriptions) {
    K3Texture bad;
    K3TextureDesc desc;
    desc.mFormat = eSurface_ARGB8;
    EXPECT_FALSE(bad.CreateFromDescription(desc)); // no size
    desc.mWidth = desc.mHeight = 4;
    desc.mFormat = eSurface_PVRTC4; // no device format
    EXPECT_FALSE(bad.CreateFromDescription(desc));

    K3Texture depth;
    desc.mFormat = eSurface_Depth24;
    desc.mUsage = eResourceUsage_RenderTarget;
    ASSERT_TRUE(depth.CreateFromDescription(desc));
    EXPECT_EQ(depth.GetResourceType(), eRenderResource_RenderTarget);
    EXPECT_NE(depth.GetDeviceSurface(), nullptr);

    K3Texture target;
    desc.mFormat = eSurface_ARGB8;
    desc.mNumMips = 9; // more than the chain: the chain
    ASSERT_TRUE(target.CreateFromDescription(desc));
    EXPECT_EQ(target.mNumMipLevels, 3u);
    EXPECT_EQ(target.GetDeviceSurface(), target.GetDeviceTexture()->GetSurfaceLevel(0));
    EXPECT_EQ(State().CallsStartingWith("CreateTexture").back(), "CreateTexture 4 4 3 0x1 0x15 0");
}

TEST_F(TextureDeviceTest, LocksAndWrappedSurfaces) {
    K3Texture t;
    MakeFilled(t, eSurface_ARGB8, 4, 4, 1);
    K3TextureLock first, second;
    ASSERT_NE(t.Lock(first, -1, 0, true, false), nullptr);
    EXPECT_EQ(t.Lock(second, -1, 0, true, false), nullptr);
    t.UnlockAndClear(first);
    EXPECT_EQ(first.mLevel, -1);
    EXPECT_EQ(first.mFormat, eSurface_Unknown);
    EXPECT_EQ(t.Lock(second, -1, 3, false, false), nullptr); // no such level

    K3Texture wrapped;
    wrapped.WrapSurface(RenderDevice::GetBackBuffer());
    EXPECT_EQ(wrapped.mSurfaceLayout, 2);
    EXPECT_EQ(wrapped.mResourceUsage, 3);
    EXPECT_EQ(wrapped.mWidth, 800u);
    EXPECT_EQ(wrapped.mSurfaceFormat, eSurface_ARGB8);
    for (uint32_t n : {wrapped.mNumMipLevels, wrapped.mNumMipLevelsAllocated, wrapped.mNumMipLevelsRequested,
                       wrapped.mNumMipLevelsRequired, wrapped.mNumMipLevelsLoaded})
        EXPECT_EQ(n, 1u);
    EXPECT_EQ(wrapped.GetResourceSize(), 0);
}

TEST_F(TextureDeviceTest, SingleChannelBlocksWithoutATI1GoThroughDXT5) {
    d3d::FakeProfile profile = d3d::FakeProfile::Capable();
    profile.unsupportedFormats.insert(d3d::kFmtATI1);
    MakeDevice(profile);
    ASSERT_EQ(RenderDevice::GetSurfaceFormat(eSurface_DXT5A), uint32_t(d3d::kFmtDXT5));
    K3Texture t;
    K3TextureDesc desc;
    desc.mFormat = eSurface_DXT5A;
    desc.mWidth = desc.mHeight = 8;
    desc.mNumMips = 1;
    ASSERT_TRUE(t.CreateFromDescription(desc));
    K3TextureLock lock;
    auto* bits = static_cast<uint8_t*>(t.Lock(lock, -1, 0, false, true));
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(lock.mPitch, 16);
    std::vector<uint8_t> blocks(32);
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = uint8_t(i * 7 + 1);
    std::memcpy(bits, blocks.data(), blocks.size());
    t.UnlockAndClear(lock);
    EXPECT_EQ(LevelBytes(t, 0, eSurface_DXT5A), blocks) << "read back through a lock as written";
    // On the device: DXT5 blocks whose first half is the single-channel block.
    std::vector<uint8_t> expected;
    for (int b = 0; b < 4; ++b) {
        expected.insert(expected.end(), blocks.begin() + b * 8, blocks.begin() + b * 8 + 8);
        expected.resize(expected.size() + 8, 0);
    }
    EXPECT_EQ(LevelBytes(t, 0, eSurface_DXT5), expected);
}

TEST_F(TextureDeviceTest, SolidColourAndGradient) {
    K3Texture solid;
    ASSERT_TRUE(solid.CreateSolidColor(Color(2.0f, -1.0f, 0.5f, 1.0f)));
    EXPECT_EQ(LevelBytes(solid, 0), (std::vector<uint8_t>{127, 0, 255, 255})); // blue, green, red, alpha
    EXPECT_EQ(solid.mAlphaMode, eTxNoAlpha);
    EXPECT_EQ(solid.mColorMode, eTxColorFull);
    K3Texture nan;
    ASSERT_TRUE(nan.CreateSolidColor(Color(NAN, 1.0f, 1.0f, 1.0f)));
    EXPECT_EQ(LevelBytes(nan, 0)[2], 0);

    K3Texture gradient;
    ASSERT_TRUE(gradient.CreateGradient(Color(0, 0, 0, 1), Color(1, 1, 1, 1), 4));
    const std::vector<uint8_t> pixels = LevelBytes(gradient, 0);
    ASSERT_EQ(pixels.size(), 256u);
    const uint8_t bands[4] = {0, 85, 170, 255};
    for (int x = 0; x < 64; ++x) EXPECT_EQ(pixels[size_t(x) * 4], bands[x / 16]) << x;
    K3Texture none;
    ASSERT_TRUE(none.CreateGradient(Color(0, 0, 0, 1), Color(1, 1, 1, 1), 0)); // one band, no division by zero
}

// ---- streaming

// A 4 x 4 ARGB8 texture of 3 levels stored as three regions of 40 KB: each level's rows
// at a wide pitch, the first bytes of each row the pixels.
std::vector<uint8_t> WideRegions(std::vector<std::array<int32_t, 4>> regions, int32_t total = -1) {
    ByteBuilder main;
    main.U32(4).Block(ByteBuilder().U32(0x111)).Block(ByteBuilder().U32(2)).Block(ByteBuilder().Str(""));
    main.Block(ByteBuilder().Str("")).F32(1.0f).Chars("0");
    main.U32(3).U32(4).U32(4).U32(0).U32(0).U32(eTxStandard).U32(0).F32(6).F32(-1).U32(uint32_t(-1)).U32(uint32_t(-1));
    main.Floats({0, 0, 1, 1}).Block(ByteBuilder().U32(0));
    int32_t sum = 0;
    for (const auto& r : regions) sum += r[2];
    main.U32(uint32_t(regions.size())).U32(0).U32(uint32_t(total < 0 ? sum : total));
    std::vector<uint8_t> data;
    for (const auto& r : regions) {
        main.U32(uint32_t(r[0])).U32(uint32_t(r[1])).U32(uint32_t(r[2])).U32(uint32_t(r[3]));
        const size_t start = data.size(), n = r[2] > 0 ? size_t(r[2]) : 0;
        data.resize(start + n, 0);
        for (size_t row = 0; r[3] > 0 && row * size_t(r[3]) < n; ++row)
            for (size_t i = 0; i < 16 && row * size_t(r[3]) + i < n; ++i)
                data[start + row * size_t(r[3]) + i] = uint8_t(0x40 * r[0] + row * 16 + i + 1);
    }
    if (total >= 0) data.resize(size_t(total));
    return JoinStream({main.Get(), data});
}

std::vector<uint8_t> Level(int32_t mip) {
    const size_t side = size_t(4) >> mip;
    std::vector<uint8_t> out;
    for (size_t row = 0; row < side; ++row)
        for (size_t i = 0; i < side * 4; ++i) out.push_back(uint8_t(0x40 * mip + row * 16 + i + 1));
    return out;
}

TEST_F(TextureDeviceTest, ThreeWideRegionsLoadInTwoBatches) {
    AsyncStreamManager* manager = AsyncStreamManager::GetInstance();
    K3Texture t;
    ASSERT_EQ(ReadTexture(t, WideRegions({{2, 1, 40960, 40960}, {1, 1, 40960, 20480}, {0, 1, 40960, 10240}})),
              eMetaOp_Succeed);
    AsyncStreamParams params;
    ASSERT_TRUE(manager->GetRequestParams(t.GetPendingRequest(), params));
    EXPECT_EQ(params.mSize, 81920u);
    EXPECT_EQ(params.mOffset, 0u);
    EXPECT_EQ(params.mPriorityClass, 1); // urgent: fewer than the required levels are in
    EXPECT_EQ(params.mpBuffer, nullptr);
    t.mNumMipLevelsRequired = 1; // as a caller that needs one level only
    manager->WaitForRequest(t.GetPendingRequest());
    EXPECT_EQ(t.mNumMipLevelsLoaded, 2u);
    EXPECT_EQ(t.GetDeviceTexture()->GetLOD(), 1u); // min(3 - 2, 3 - 1)
    ASSERT_TRUE(manager->GetRequestParams(t.GetPendingRequest(), params));
    EXPECT_EQ(params.mSize, 40960u);
    EXPECT_EQ(params.mOffset, 81920u);
    EXPECT_EQ(params.mpBuffer, nullptr); // the stored pitch is not the lock's
    EXPECT_EQ(params.mPriorityClass, 0);  // the required level is in: priority 2 - 1 + 1
    EXPECT_EQ(params.mDeadline, 2.0f);
    manager->WaitForRequest(t.GetPendingRequest());
    EXPECT_EQ(t.mNumMipLevelsLoaded, 3u);
    EXPECT_EQ(t.GetDeviceTexture()->GetLOD(), 0u);
    EXPECT_FALSE(t.HasDataStream());
    for (int32_t mip = 0; mip < 3; ++mip) EXPECT_EQ(LevelBytes(t, mip), Level(mip)) << mip;
}

TEST_F(TextureDeviceTest, ACancelledReadKeepsWhatWasLoaded) {
    AsyncStreamManager* manager = AsyncStreamManager::GetInstance();
    K3Texture t;
    ASSERT_EQ(ReadTexture(t, WideRegions({{2, 1, 40960, 40960}, {1, 1, 40960, 20480}, {0, 1, 40960, 10240}})),
              eMetaOp_Succeed);
    manager->WaitForRequest(t.GetPendingRequest());
    ASSERT_NE(t.GetPendingRequest(), 0u);
    manager->CancelRequest(t.GetPendingRequest());
    EXPECT_EQ(t.GetPendingRequest(), 0u);
    EXPECT_FALSE(t.HasDataStream());
    EXPECT_EQ(t.mNumMipLevelsLoaded, 2u);
    EXPECT_EQ(LevelBytes(t, 1), Level(1));
    t.LoadAllMips(); // nothing more to load from
    EXPECT_EQ(t.mNumMipLevelsLoaded, 2u);
}

TEST_F(TextureDeviceTest, ARegionThatDoesNotFitItsLevelIsNeverRead) {
    const std::array<int32_t, 4> good[] = {{2, 1, 40960, 40960}, {1, 1, 40960, 20480}};
    struct Row {
        const char* what;
        std::array<int32_t, 4> third;
        int32_t total;
    };
    const Row rows[] = {
        {"mip index past the chain", {3, 1, 40960, 10240}, -1},
        {"negative mip index", {-1, 1, 40960, 10240}, -1},
        {"pitch below the row", {0, 1, 32, 8}, -1},
        {"more bytes than the level holds", {0, 1, 40964, 10240}, -1},
        {"data beyond the window", {0, 1, 40960, 10240}, 81920 + 100},
        {"negative size", {0, 1, -16, 16}, 81920},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        K3Texture t;
        ASSERT_EQ(ReadTexture(t, WideRegions({good[0], good[1], row.third}, row.total)), eMetaOp_Succeed);
        GetEngineConsole()->ClearLines();
        t.LoadAllMips();
        t.LoadAllMips();
        EXPECT_EQ(GetEngineConsole()->GetLineCount(), 1u) << Console();
        EXPECT_NE(Console().find("region"), std::string::npos) << Console();
        EXPECT_EQ(t.GetPendingRequest(), 0u);
        EXPECT_FALSE(t.HasDataStream());
        EXPECT_EQ(t.mNumMipLevelsLoaded, 2u);
        EXPECT_EQ(LevelBytes(t, 2), Level(2));
        EXPECT_EQ(LevelBytes(t, 0), std::vector<uint8_t>(64, 0));
    }
}

TEST_F(TextureDeviceTest, ASingleRegionBatchReadsStraightIntoTheLock) {
    AsyncStreamManager* manager = AsyncStreamManager::GetInstance();
    K3Texture source;
    MakeFilled(source, eSurface_ARGB8, 256, 256, 0);
    std::vector<uint8_t> stored;
    ASSERT_EQ(WriteTexture(source, stored), eMetaOp_Succeed);
    K3Texture t;
    ASSERT_EQ(ReadTexture(t, stored), eMetaOp_Succeed);
    manager->WaitForRequest(t.GetPendingRequest()); // the eight small levels
    EXPECT_EQ(t.mNumMipLevelsLoaded, 8u);
    AsyncStreamParams params;
    ASSERT_TRUE(manager->GetRequestParams(t.GetPendingRequest(), params));
    EXPECT_EQ(params.mSize, 262144u);
    EXPECT_NE(params.mpBuffer, nullptr);
    manager->WaitForRequest(t.GetPendingRequest());
    EXPECT_EQ(t.mNumMipLevelsLoaded, 9u);
    EXPECT_EQ(LevelBytes(t, 0), LevelBytes(source, 0));
}

TEST_F(TextureDeviceTest, TheWaitForRequiredLevelsRunsOncePerFrame) {
    const std::vector<uint8_t> stored =
        WideRegions({{2, 1, 40960, 40960}, {1, 1, 40960, 20480}, {0, 1, 40960, 10240}});
    K3Texture t;
    ASSERT_EQ(ReadTexture(t, stored), eMetaOp_Succeed);
    K3Texture::NextFrame();
    t.WaitForRequiredMips();
    EXPECT_EQ(t.mNumMipLevelsLoaded, 3u);
    t.Clear();
    ASSERT_EQ(ReadTexture(t, stored), eMetaOp_Succeed);
    ASSERT_NE(t.GetPendingRequest(), 0u);
    t.WaitForRequiredMips(); // the same frame: no wait
    EXPECT_NE(t.GetPendingRequest(), 0u);
    EXPECT_EQ(t.mNumMipLevelsLoaded, 0u);
    K3Texture::NextFrame();
    t.WaitForRequiredMips();
    EXPECT_EQ(t.mNumMipLevelsLoaded, 3u);
}

TEST_F(TextureDeviceTest, AChangedTextureQualityReloadsLoadedTextures) {
    mGame->Put("wall.d3dtx", StoredTexture(eSurface_ARGB8, 64, 64, 7));
    Handle<K3Texture> handle(ResourceAddress(Symbol("wall.d3dtx")));
    K3Texture* before = handle.GetObject();
    ASSERT_NE(before, nullptr);
    before->LoadAllMips();
    EXPECT_EQ(before->mNumMipLevelsAllocated, 7u);
    RenderDevice::SetTextureQuality(2);
    K3Texture* after = handle.GetObject();
    ASSERT_NE(after, nullptr);
    after->LoadAllMips();
    EXPECT_EQ(after->mNumMipLevelsAllocated, 5u);
    EXPECT_EQ(TopLevel(*after).Width, 16u);
}

} // namespace
