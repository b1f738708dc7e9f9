// Render instances: sort keys, parameter-block gathering, draw ranges on the fake device,
// and the render frame heap's typed placements.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineHeap.h"
#include "core/WeakPtr.h"
#include "renderdevice/K3EffectBinary.h"
#include "renderdevice/K3MeshBuffer_D3D.h"
#include "renderdevice/K3VertexArray.h"
#include "renderdevice/RenderFrameHeap.h"
#include "renderdevice/RenderInstance.h"
#include "scene/Camera.h"
#include "renderdevice/support/TextureFixture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr uint64_t kSortKeyDepthMask = 0xFFFFFFull << 22;
constexpr uint64_t kSortKeyOrderMask = 0x3FFull << 12;

TEST(RenderSortKeys, OutOfRangeInputsSortLikeTheirLimits) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        uint64_t key, sameAs;
    } rows[] = {
        {"depth 2000 like 1000", MakeBlendedSortKey(1, 0, 0, 2000.0f),
         MakeBlendedSortKey(1, 0, 0, 1000.0f)},
        {"negative depth like 0", MakeBlendedSortKey(1, 0, 0, -5.0f),
         MakeBlendedSortKey(1, 0, 0, 0.0f)},
        {"no-number depth like 0", MakeBlendedSortKey(1, 0, 0, nan),
         MakeBlendedSortKey(1, 0, 0, 0.0f)},
        {"near depth past the far end", MakeDepthSortKey(1e9f), MakeDepthSortKey(1000.0f)},
        {"layer 100000 like 32767", MakeOpaqueSortKey(0, 100000, 7),
         MakeOpaqueSortKey(0, 32767, 7)},
        {"layer -100000 like -32768", MakeOpaqueSortKey(0, -100000, 7),
         MakeOpaqueSortKey(0, -32768, 7)},
        {"order 5000 like 1023", MakeBlendedSortKey(0, 0, 5000, 1.0f),
         MakeBlendedSortKey(0, 0, 1023, 1.0f)},
        {"order -3 like 0", MakeBlendedSortKey(0, 0, -3, 1.0f), MakeBlendedSortKey(0, 0, 0, 1.0f)},
        {"pre-pass ignores depth", MakePrePassSortKey(3, true, 900.0f, 9),
         MakePrePassSortKey(3, true, 1.0f, 9)},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.key, row.sameAs) << row.what;
    EXPECT_NE(MakeOpaqueSortKey(0, 32766, 7), MakeOpaqueSortKey(0, 32767, 7));
    EXPECT_NE(MakeBlendedSortKey(0, 0, 1022, 1.0f), MakeBlendedSortKey(0, 0, 1023, 1.0f));
}

TEST(RenderSortKeys, FieldsSitWhereTheOrderNeedsThem) {
    // Class on top, then the layer offset to unsigned, then the effect id.
    EXPECT_EQ(MakeOpaqueSortKey(2, -1, 0xDEADBEEF),
              (2ull << 62) | (32767ull << 46) | 0xDEADBEEFull);
    EXPECT_EQ(MakeOpaqueSortKey(7, 0, 0) >> 62, 3u); // the class keeps two bits
    EXPECT_EQ(MakePrePassSortKey(0, false, 0.0f, 5), (1ull << 63) | (32768ull << 46) | 5u);
    EXPECT_EQ(MakePrePassSortKey(0, true, 0.0f, 5), (32768ull << 46) | 5u);
    // Blended: far first, then order; depth 0 fills the field, depth 1000 empties it.
    EXPECT_EQ(MakeBlendedSortKey(0, 0, 0, 0.0f) & kSortKeyDepthMask, kSortKeyDepthMask);
    EXPECT_EQ(MakeBlendedSortKey(0, 0, 0, 1000.0f) & kSortKeyDepthMask, 0u);
    EXPECT_EQ((MakeBlendedSortKey(0, 0, 7, 500.0f) & kSortKeyDepthMask) >> 22, 8388607u);
    EXPECT_EQ((MakeBlendedSortKey(0, 0, 7, 500.0f) & kSortKeyOrderMask) >> 12, 7u);
    EXPECT_LT(MakeBlendedSortKey(0, 0, 0, 900.0f), MakeBlendedSortKey(0, 0, 0, 100.0f));
    EXPECT_LT(MakeBlendedSortKey(0, 0, 1023, 0.0f),
              MakeBlendedSortKey(0, 1, 0, 1000.0f)); // the layer first
    // Depth alone: near first.
    EXPECT_EQ(MakeDepthSortKey(1000.0f), kSortKeyDepthMask);
    EXPECT_LT(MakeDepthSortKey(100.0f), MakeDepthSortKey(900.0f));
    // Nearest: blended with the whole depth field set, and what SetSortKey stores.
    EXPECT_EQ(MakeNearestSortKey(1, -4, 12),
              MakeBlendedSortKey(1, -4, 12, 0.0f) | kSortKeyDepthMask);
    EXPECT_EQ(MakeNearestSortKey(1, -4, 12) & kSortKeyDepthMask, kSortKeyDepthMask);
    RenderInstance text;
    text.SetSortKey(1, -4, 12);
    EXPECT_EQ(text.mSortKey, MakeNearestSortKey(1, -4, 12));

    for (int32_t layer : {-32768, -1, 0, 5, 32767})
        for (uint64_t key :
             {MakeOpaqueSortKey(3, layer, ~0u), MakeBlendedSortKey(3, layer, 1023, 0.0f),
              MakePrePassSortKey(layer, false, 0.0f, ~0u)})
            EXPECT_EQ(GetSortKeyLayer(key), layer);
    EXPECT_EQ(GetSortKeyLayer(MakeOpaqueSortKey(0, -70000, 0)), -32768);
}

TEST(RenderInstanceBlocks, GatherTakesKeysAndVariancesFromThePresentBlocks) {
    RenderParamBlockHeader camera{0x11, 0x40}, lighting{0x55, 0x3}, screen{0x77, 0x200};
    RenderInstance instance;
    instance.mpParamBlocks[eEffectParameterGroup_Camera] = &camera;
    instance.mpParamBlocks[eEffectParameterGroup_Lighting] = &lighting;
    instance.mpParamBlocks[eEffectParameterGroup_Screen] = &screen;
    instance.mParamKeys.fill(99); // stale keys of absent blocks become 0
    EXPECT_EQ(instance.GatherParamBlocks(), 0x243u);
    EXPECT_EQ(instance.mParamKeys, (std::array<uint32_t, 7>{0x11, 0, 0, 0, 0x55, 0, 0x77}));

    // Blending that reads source alpha adds the alpha flag.
    instance.mRenderState.SetBlendMode(BlendMode::eBlendMode_Alpha);
    EXPECT_EQ(instance.GatherParamBlocks(), 0x243u | 128u);
    RenderInstance bare;
    bare.mRenderState.SetBlendMode(BlendMode::eBlendMode_Alpha);
    EXPECT_EQ(bare.GatherParamBlocks(), 128u);
    EXPECT_EQ(RenderInstance().GatherParamBlocks(), 0u);
}

TEST(RenderSortKeys, InstancesKeyTheirEffectByItsObjectId) {
    K3Effect first(nullptr), second(nullptr);
    EXPECT_NE(first.GetObjectId(), 0u);
    EXPECT_LT(first.GetObjectId(), second.GetObjectId()); // made first, sorts first
    RenderInstance r;
    r.mpEffect = &second;
    r.SetOpaqueSortKey(1, -4);
    EXPECT_EQ(r.mSortKey, MakeOpaqueSortKey(1, -4, second.GetObjectId()));
    r.SetPrePassSortKey(2, false, 3.0f);
    EXPECT_EQ(r.mSortKey, MakePrePassSortKey(2, false, 3.0f, second.GetObjectId()));
    r.mpEffect = nullptr;
    r.SetOpaqueSortKey(1, -4);
    EXPECT_EQ(r.mSortKey, MakeOpaqueSortKey(1, -4, 0));
}

// The frame heap is process-wide: each test starts it empty and leaves it so.
class RenderFrameHeapTest : public ::testing::Test {
protected:
    void SetUp() override { ReleaseRenderFrameHeap(); }
    void TearDown() override {
        EngineHeap::FailNthAllocation(0);
        ReleaseRenderFrameHeap();
    }
};

TEST_F(RenderFrameHeapTest, NewInstancesStartAsTheDefaultDrawEvenOnReusedMemory) {
    LinearHeap& heap = GetRenderFrameHeap();
    RenderInstance* first = heap.New<RenderInstance>();
    ASSERT_NE(first, nullptr);
    first->mSortKey = ~0ull;
    first->mpNext = first;
    first->mMaxVertex = 3;
    first->mRenderState = K3RenderStateBlock();
    first->mpParamBlocks[2] = reinterpret_cast<const RenderParamBlockHeader*>(first);
    ASSERT_TRUE(first->AddDrawRange(4, 0, 2));
    RewindRenderFrameHeap();

    RenderInstance* again = heap.New<RenderInstance>();
    ASSERT_EQ(again, first); // the same memory, rewound
    EXPECT_EQ(again->mSortKey, 0u);
    EXPECT_EQ(again->mpEffect, nullptr);
    for (const RenderParamBlockHeader* block : again->mpParamBlocks)
        EXPECT_EQ(block, nullptr);
    EXPECT_EQ(again->mRenderState, K3RenderStateBlock::GetDefault());
    EXPECT_EQ(again->mpDrawRanges, nullptr);
    EXPECT_EQ(again->mpVertexArray, nullptr);
    EXPECT_EQ(again->mMinVertex, 0);
    EXPECT_EQ(again->mMaxVertex, 0xFFFF);
    EXPECT_EQ(again->mpNext, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(again) % 8, 0u);
}

TEST_F(RenderFrameHeapTest, RewindDestroysCamerasAndPoisonsStaleBlocks) {
    LinearHeap& heap = GetRenderFrameHeap();
    Camera* camera = heap.New<Camera>();
    ASSERT_NE(camera, nullptr);
    WeakPtr<Camera> watch(camera);
    RenderInstance* stale = NewRenderInstance();
    ASSERT_NE(stale, nullptr);
    EXPECT_EQ(heap.GetObjectCount(), 1);
    RewindRenderFrameHeap();
    EXPECT_EQ(watch.Get(), nullptr);
    EXPECT_EQ(heap.GetObjectCount(), 0);
#if defined(__SANITIZE_ADDRESS__)
    // A block kept past the rewind is caught when read.
    EXPECT_TRUE(__asan_address_is_poisoned(&stale->mSortKey));
    RenderInstance* fresh = NewRenderInstance();
    EXPECT_FALSE(__asan_address_is_poisoned(&fresh->mSortKey));
#endif
}

TEST_F(RenderFrameHeapTest, AHeapThatCannotGrowFailsQuietlyOncePerFrame) {
    const bool ownConsole = GetEngineConsole() == nullptr;
    ASSERT_TRUE(CreateEngineConsole(false));
    GetEngineConsole()->ClearLines();
    const auto reports = [] {
        int n = 0;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i)
            n += GetEngineConsole()->GetLine(i).mChannel == String("Render");
        return n;
    };
    RenderInstance templ;
    templ.mSortKey = 42;
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        ReleaseRenderFrameHeap(); // no page: the next instance needs a new one
        for (int i = 0; i < 3; ++i) {
            EngineHeap::FailNthAllocation(1);
            EXPECT_EQ(NewRenderInstance(&templ), nullptr);
        }
        EXPECT_EQ(GetRenderFrameHeapFailures(), 3);
        EXPECT_EQ(reports(), frame + 1);
        EngineHeap::FailNthAllocation(0);
        RenderInstance* made = NewRenderInstance(&templ);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->mSortKey, 42u);
        RewindRenderFrameHeap();
    }
    if (ownConsole) DestroyEngineConsole();
}

TEST(RenderObjectIds, TexturesTakeTheirOwnIds) {
    K3Texture a, b;
    EXPECT_NE(a.mObjectId.Get(), 0u);
    EXPECT_GT(b.mObjectId.Get(), a.mObjectId.Get());
}

// Draw ranges on the fake device: newest first, indexed only with an index buffer.
class RenderInstanceRangesTest : public texturetest::TextureFixture {
protected:
    void TearDown() override {
        ReleaseRenderFrameHeap();
        TextureFixture::TearDown();
    }
};

TEST_F(RenderInstanceRangesTest, RangesDrawNewestFirstIndexedByTheirArray) {
    K3VertexArray array;
    RenderInstance instance;
    instance.mpVertexArray = &array;
    instance.SetVertexRange(10, 19);
    ASSERT_TRUE(instance.AddDrawRange(4, 0, 2));
    ASSERT_TRUE(instance.AddDrawRange(5, 6, 1));
    State().calls.clear();
    instance.DrawRanges();
    EXPECT_EQ(State().CallsStartingWith("Draw"),
              (std::vector<std::string>{"DrawPrimitive 5 6 1", "DrawPrimitive 4 0 2"}));

    K3IndexBuffer_D3D indices;
    array.SetIndexBuffer(&indices);
    State().calls.clear();
    instance.DrawRanges();
    EXPECT_EQ(State().CallsStartingWith("Draw"),
              (std::vector<std::string>{"DrawIndexedPrimitive 5 0 10 10 6 1",
                                        "DrawIndexedPrimitive 4 0 10 10 0 2"}));
    // A highest vertex below the lowest names no vertices; without an array nothing draws.
    instance.SetVertexRange(19, 10);
    RenderInstance loose;
    ASSERT_TRUE(loose.AddDrawRange(4, 0, 2));
    State().calls.clear();
    instance.DrawRanges();
    loose.DrawRanges();
    EXPECT_TRUE(State().CallsStartingWith("Draw").empty());
    array.SetIndexBuffer(nullptr);
}

} // namespace
