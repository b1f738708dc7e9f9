#include <gtest/gtest.h>

#include <vector>

#include "renderdevice/BuiltInRenderResources.h"
#include "renderdevice/DynamicDrawData.h"
#include "renderdevice/K3RenderTarget.h"
#include "resource/ResourceRuntimeHooks.h"
#include "renderdevice/support/TextureFixture.h"

namespace {

using namespace texturetest;

int32_t gDynamicDrawFrame = 0;

class DynamicDrawDataTest : public TextureFixture {
protected:
    void SetUp() override {
        TextureFixture::SetUp();
        gDynamicDrawFrame = 100;
        ResourceRuntimeHooks::SetFrameCounter([] { return gDynamicDrawFrame; });
    }
    void TearDown() override {
        DynamicDrawData::ReleaseAll();
        ResourceRuntimeHooks::SetFrameCounter(nullptr);
        TextureFixture::TearDown();
    }
    // Takes and ends one record; the record.
    static const DynamicDrawData* Take(int32_t count, int32_t format = DynamicDrawData::eFormatPosition3,
                                       int32_t primitive = DynamicDrawData::ePrimitivePlain) {
        DynamicDrawData* record = nullptr;
        void* data = DynamicDrawData::Begin(record, format, count, primitive);
        EXPECT_NE(data, nullptr);
        const DynamicDrawData* taken = record;
        EXPECT_NE(DynamicDrawData::End(record), nullptr);
        EXPECT_EQ(record, nullptr);
        return taken;
    }
    std::vector<std::string> Calls(const std::string& prefix) { return State().CallsStartingWith(prefix); }
    using Records = std::vector<const DynamicDrawData*>;
};

TEST_F(DynamicDrawDataTest, RequestsGrowByAThirdAndLaterFramesReuseTheRecords) {
    const DynamicDrawData* first = Take(100);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetCapacity(), 144);
    EXPECT_EQ(first->GetVertexBuffer().GetResourceSize(), 144 * 12);
    EXPECT_EQ(Calls("CreateVertexBuffer"), (std::vector<std::string>{"CreateVertexBuffer 1728 0x208 0"}));
    // Taken this frame: another request makes a second record.
    EXPECT_NE(Take(100), first);
    EXPECT_EQ(DynamicDrawData::GetInUseRecords().size(), 2u);
    DynamicDrawData::EndFrame();
    EXPECT_TRUE(DynamicDrawData::GetInUseRecords().empty());
    ASSERT_EQ(DynamicDrawData::GetFreeRecords().size(), 2u);

    ++gDynamicDrawFrame;
    const DynamicDrawData* a = Take(140);
    const DynamicDrawData* b = Take(100);
    EXPECT_EQ((Records{a, b}), DynamicDrawData::GetInUseRecords());
    EXPECT_NE(a, b);
    EXPECT_TRUE(a == first || b == first);
    EXPECT_EQ(a->GetLastUse(), gDynamicDrawFrame);
    EXPECT_EQ(Count("CreateVertexBuffer"), 2);
    // Reused records lock with DISCARD.
    EXPECT_EQ(Calls("VertexBufferLock").back(), "VertexBufferLock 0 0 0x2000");
}

TEST_F(DynamicDrawDataTest, BestFitTakesTheSmallestAndOfEqualOnesTheLast) {
    const DynamicDrawData* big = Take(48);
    const DynamicDrawData* small1 = Take(24);
    const DynamicDrawData* small2 = Take(24);
    ASSERT_EQ(big->GetCapacity(), 64);
    ASSERT_EQ(small1->GetCapacity(), 32);
    DynamicDrawData::EndFrame();
    ASSERT_EQ(DynamicDrawData::GetFreeRecords(), (Records{big, small1, small2}));
    EXPECT_EQ(Take(20), small2);
    EXPECT_EQ(Take(20), small1);
    EXPECT_EQ(Take(20), big);
    EXPECT_EQ(Count("CreateVertexBuffer"), 3);
    // Too small for any: a new record.
    DynamicDrawData::EndFrame();
    EXPECT_NE(Take(65), big);
    EXPECT_EQ(Count("CreateVertexBuffer"), 4);
}

TEST_F(DynamicDrawDataTest, FormatsAndPrimitivesNeverServeEachOther) {
    BuiltInRenderResources::Create();
    const DynamicDrawData* plain = Take(20);
    const DynamicDrawData* quads = Take(20, DynamicDrawData::eFormatPosition3, DynamicDrawData::ePrimitiveQuads);
    const DynamicDrawData* coloured = Take(20, DynamicDrawData::eFormatPosition3Color);
    EXPECT_EQ(plain->GetVertexArray().GetIndexBuffer(), nullptr);
    ASSERT_NE(BuiltInRenderResources::GetIndexBuffer(BuiltInRenderResources::eIB_Quads), nullptr);
    EXPECT_EQ(quads->GetVertexArray().GetIndexBuffer(),
              BuiltInRenderResources::GetIndexBuffer(BuiltInRenderResources::eIB_Quads));
    EXPECT_EQ(quads->GetVertexArray().GetVertexBuffer(K3VertexBuffer::eSlotPosition), &quads->GetVertexBuffer());
    EXPECT_EQ(coloured->GetVertexArray().GetVertexBuffer(K3VertexBuffer::eSlotColor), &coloured->GetVertexBuffer());
    DynamicDrawData::EndFrame();
    EXPECT_EQ(Take(10, DynamicDrawData::eFormatPosition3, DynamicDrawData::ePrimitiveQuads), quads);
    EXPECT_EQ(Take(10), plain);
    EXPECT_EQ(Take(10, DynamicDrawData::eFormatPosition3Color), coloured);
    // Each kind is now in use: the next requests make new records.
    const DynamicDrawData* another = Take(10, DynamicDrawData::eFormatPosition3, DynamicDrawData::ePrimitiveQuads);
    EXPECT_NE(another, quads);
    EXPECT_NE(another, plain);
    BuiltInRenderResources::Release();
}

TEST_F(DynamicDrawDataTest, VertexFormatsSetTheirComponentsAndStride) {
    struct Component {
        int32_t slot;
        uint32_t offset, count;
        int32_t type;
    };
    constexpr int32_t F = K3VertexComponent::eVTypeFloat, U = K3VertexComponent::eVTypeU8N;
    const struct {
        int32_t format;
        int32_t stride;
        std::vector<Component> components;
    } rows[] = {
        {0, 12, {{0, 0, 3, F}}},
        {1, 8, {{0, 0, 2, F}}},
        {2, 4, {{5, 0, 4, U}}},
        {3, 4, {{6, 0, 1, F}}},
        {4, 16, {{0, 0, 3, F}, {5, 12, 4, U}}},
        {5, 16, {{0, 0, 2, F}, {1, 8, 2, F}}},
        {6, 20, {{0, 0, 3, F}, {1, 12, 2, F}}},
        {7, 24, {{0, 0, 3, F}, {1, 12, 3, F}}},
        {8, 0, {}},
        {-1, 0, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.format);
        K3VertexBuffer_D3D vb;
        vb.SetComponent(K3VertexBuffer::eSlotTangent, 0, 3, F); // cleared by the set-up
        EXPECT_EQ(DynamicDrawData::SetupVertexFormat(vb, row.format), row.stride);
        EXPECT_EQ(DynamicDrawData::GetStride(row.format), row.stride);
        int32_t present = 0;
        for (int32_t s = 0; s < K3VertexBuffer::kComponentSlots; ++s) present += vb.HasComponent(s) ? 1 : 0;
        EXPECT_EQ(present, int32_t(row.components.size()));
        for (const Component& c : row.components) {
            const K3VertexComponent& got = vb.mVertexComponents[c.slot];
            EXPECT_EQ(got.mOffset, c.offset) << c.slot;
            EXPECT_EQ(got.mCount, c.count) << c.slot;
            EXPECT_EQ(got.mType, c.type) << c.slot;
        }
    }
}

TEST_F(DynamicDrawDataTest, FreeRecordsAgeOutAfterNineHundredFrames) {
    const DynamicDrawData* older = Take(10);
    DynamicDrawData::EndFrame();
    ++gDynamicDrawFrame;
    const DynamicDrawData* newer = Take(40); // a larger one, so the older is not taken
    ASSERT_NE(newer, older);
    DynamicDrawData::EndFrame();
    gDynamicDrawFrame = 100 + 899;
    DynamicDrawData::EndFrame();
    EXPECT_EQ(DynamicDrawData::GetFreeRecords(), (Records{older, newer}));
    gDynamicDrawFrame = 100 + 900;
    DynamicDrawData::EndFrame();
    EXPECT_EQ(DynamicDrawData::GetFreeRecords(), (Records{newer}));
    EXPECT_EQ(State().vertexBuffersAlive, 1);
    // Records in use never age: only free ones are looked at.
    DynamicDrawData* held = nullptr;
    ASSERT_NE(DynamicDrawData::Begin(held, 0, 40, 0), nullptr);
    gDynamicDrawFrame += 5000;
    DynamicDrawData::EndFrame();
    EXPECT_EQ(DynamicDrawData::GetFreeRecords(), (Records{held}));
}

TEST_F(DynamicDrawDataTest, FreeMemoryDestroysFreeRecordsFromTheHeadUntilEnough) {
    EXPECT_EQ(DynamicDrawData::FreeMemory(1), 0u);
    Take(48);                            // 64 x 12 bytes
    const DynamicDrawData* b = Take(24); // 32 x 12
    const DynamicDrawData* c = Take(24);
    const DynamicDrawData* d = Take(24);
    DynamicDrawData::EndFrame();
    const DynamicDrawData* inUse = Take(100);
    EXPECT_EQ(DynamicDrawData::FreeMemory(1), 768u);
    EXPECT_EQ(DynamicDrawData::GetFreeRecords(), (Records{b, c, d}));
    EXPECT_EQ(DynamicDrawData::FreeMemory(384), 384u); // exactly reached: one
    EXPECT_EQ(DynamicDrawData::GetFreeRecords(), (Records{c, d}));
    EXPECT_EQ(DynamicDrawData::FreeMemory(385), 768u);
    EXPECT_TRUE(DynamicDrawData::GetFreeRecords().empty());
    EXPECT_EQ(DynamicDrawData::FreeMemory(1), 0u);
    EXPECT_EQ(DynamicDrawData::GetInUseRecords(), (Records{inUse}));
    EXPECT_EQ(State().vertexBuffersAlive, 1);
}

TEST_F(DynamicDrawDataTest, RecordsCountAsDynamicMeshAndTheCacheReachesThem) {
    const int32_t before = K3RenderResource::GetResourceSizeByType(eRenderResource_DynamicMesh);
    const DynamicDrawData* a = Take(48);
    Take(24);
    EXPECT_EQ(a->GetVertexBuffer().GetResourceType(), eRenderResource_DynamicMesh);
    EXPECT_EQ(K3RenderResource::GetResourceSizeByType(eRenderResource_DynamicMesh), before + 768 + 384);
    DynamicDrawData::EndFrame();
    // A spare pool target, released a frame ago, goes in the same release.
    ASSERT_TRUE(K3RenderTargetPool::Release(K3RenderTargetPool::Acquire(16, 16, 1)));
    ++gDynamicDrawFrame;
    ASSERT_EQ(K3RenderTargetPool::GetCount(), 1);
    // The out-of-memory path asks the cache to free memory, which asks for spare buffers.
    EXPECT_TRUE(RenderDevice::HandleError(d3d::kOutOfMemory, 1));
    EXPECT_EQ(K3RenderTargetPool::GetCount(), 0);
    EXPECT_EQ(DynamicDrawData::GetFreeRecords().size(), 1u);
    EXPECT_EQ(K3RenderResource::GetResourceSizeByType(eRenderResource_DynamicMesh), before + 384);
}

TEST_F(DynamicDrawDataTest, ResetAndReleaseEmptyBothLists) {
    for (const char* how : {"device reset", "built-ins released"}) {
        SCOPED_TRACE(how);
        Take(10);
        DynamicDrawData::EndFrame();
        DynamicDrawData* held = nullptr;
        ASSERT_NE(DynamicDrawData::Begin(held, 0, 40, 0), nullptr);
        if (how[0] == 'd') ASSERT_TRUE(RenderDevice::Create(&mWindowTag));
        else BuiltInRenderResources::Release();
        EXPECT_TRUE(DynamicDrawData::GetFreeRecords().empty());
        EXPECT_TRUE(DynamicDrawData::GetInUseRecords().empty());
        BuiltInRenderResources::Release();
        EXPECT_EQ(State().vertexBuffersAlive, 0);
    }
}

TEST_F(DynamicDrawDataTest, RefusedRequestsMakeNothing) {
    EXPECT_EQ(DynamicDrawData::CapacityFor(12582900), 16777200);
    const struct {
        const char* what;
        int32_t format, count, primitive;
    } rows[] = {
        {"no vertices", 0, 0, 0},
        {"negative count", 0, -5, 0},
        {"capacity past 16,777,215", 2, 12582901, 0},
        {"largest count", 2, 0x7FFFFFFF, 0},
        {"unknown format", 8, 10, 0},
        {"unknown primitive", 0, 10, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        DynamicDrawData* out = reinterpret_cast<DynamicDrawData*>(&mWindowTag);
        EXPECT_EQ(DynamicDrawData::Begin(out, row.format, row.count, row.primitive), nullptr);
        EXPECT_EQ(out, nullptr);
        EXPECT_TRUE(DynamicDrawData::GetInUseRecords().empty());
        EXPECT_EQ(Count("CreateVertexBuffer"), 0);
    }
    DynamicDrawData* none = nullptr;
    EXPECT_EQ(DynamicDrawData::End(none), nullptr);
}

TEST_F(DynamicDrawDataTest, OneOffBuffersUseTheFormatsAndSixteenBitIndices) {
    K3VertexBuffer_D3D vb;
    auto* v = static_cast<float*>(DynamicDrawData::CreateAndLockVertexBuffer(vb, DynamicDrawData::eFormatPosition3UV2, 3));
    ASSERT_NE(v, nullptr);
    v[14] = 2.5f;
    EXPECT_TRUE(DynamicDrawData::UnlockVertexBuffer(vb));
    EXPECT_EQ(vb.mVertSize, 20);
    EXPECT_EQ(vb.mUsage, K3VertexBuffer::eUsageStatic);
    EXPECT_EQ(vb.mType, 0);
    EXPECT_TRUE(vb.HasComponent(K3VertexBuffer::eSlotUV1));
    K3IndexBuffer_D3D ib;
    auto* i = static_cast<uint16_t*>(DynamicDrawData::CreateAndLockIndexBuffer(ib, 6));
    ASSERT_NE(i, nullptr);
    EXPECT_TRUE(DynamicDrawData::UnlockIndexBuffer(ib));
    EXPECT_EQ(ib.GetIndexBytes(), 2);
    EXPECT_EQ(Calls("Create"), (std::vector<std::string>{"CreateVertexBuffer 60 0x0 1", "CreateIndexBuffer 12 0x0 101 1"}));
    ASSERT_TRUE(vb.Lock(true));
    EXPECT_EQ(reinterpret_cast<const float*>(vb.GetLockedData())[14], 2.5f);
    vb.Unlock();
}

} // namespace
