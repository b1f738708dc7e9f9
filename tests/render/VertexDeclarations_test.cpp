// Vertex declarations per vertex array and stream mask, and the shared declaration cache.
#include <gtest/gtest.h>

#include "renderdevice/VertexDeclarations.h"
#include "render/support/GlslEffectFixture.h"

namespace {

using namespace glsltest;
using K3C = K3VertexComponent;

uint32_t DeclarationTestSameCrc(const d3d::VertexElement*, size_t) { return 7; }

class VertexDeclarationsTest : public GlslEffectFixture {
protected:
    void TearDown() override {
        SetVertexDeclarationCrcForTest(nullptr);
        GlslEffectFixture::TearDown();
    }
    static std::string Element(uint16_t stream, uint16_t offset, uint8_t type, uint8_t usage, uint8_t index) {
        return std::to_string(stream) + ":" + std::to_string(offset) + ":" + std::to_string(type) + ":" +
               std::to_string(usage) + ":" + std::to_string(index);
    }
};

TEST_F(VertexDeclarationsTest, IdenticalLayoutsShareOneDeclarationWhileOneArrayHoldsIt) {
    K3VertexBuffer_D3D one, two;
    MakeVertexBuffer(one, 20, {{0, 0, 3, K3C::eVTypeFloat}, {1, 12, 2, K3C::eVTypeFloat}});
    MakeVertexBuffer(two, 20, {{0, 0, 3, K3C::eVTypeFloat}, {1, 12, 2, K3C::eVTypeFloat}});
    auto* first = new K3VertexArray;
    auto* second = new K3VertexArray;
    first->SetVertexBuffer(&one);
    second->SetVertexBuffer(&two);
    K3VertexArrayEffectData_D3D* a = GetVertexArrayEffectData(*first, 0x3);
    K3VertexArrayEffectData_D3D* b = GetVertexArrayEffectData(*second, 0x3);
    ASSERT_NE(a->GetDeclaration(), nullptr);
    EXPECT_EQ(a->GetDeclaration(), b->GetDeclaration());
    EXPECT_NE(a->mpStreamBuffers[0], b->mpStreamBuffers[0]);
    EXPECT_EQ(GetVertexArrayEffectData(*first, 0x3), a); // found again, not built again
    EXPECT_EQ(first->GetEffectDataCount(), 1u);
    EXPECT_EQ(Count("CreateVertexDeclaration"), 1);
    EXPECT_EQ(GetVertexDeclarationCacheSize(), 1u);

    delete first;
    EXPECT_EQ(GetVertexDeclarationCacheSize(), 1u);
    EXPECT_EQ(State().declarationsAlive, 1);
    delete second;
    EXPECT_EQ(GetVertexDeclarationCacheSize(), 0u);
    EXPECT_EQ(State().declarationsAlive, 0);
}

TEST_F(VertexDeclarationsTest, StreamsFollowTheBuffersAndElementsTheirOffsets) {
    K3VertexBuffer_D3D interleaved, normals;
    // Position after the UVs, colour first: the slot order is not the memory order.
    MakeVertexBuffer(interleaved, 24,
                     {{0, 12, 3, K3C::eVTypeFloat}, {1, 4, 2, K3C::eVTypeFloat}, {5, 0, 4, K3C::eVTypeU8N}});
    MakeVertexBuffer(normals, 8, {{2, 0, 4, K3C::eVTypeS16N}});
    K3VertexArray array;
    array.SetVertexBuffer(&interleaved);
    array.SetVertexBuffer(&normals);
    // Slot 9 has no buffer: no element, no stream.
    K3VertexArrayEffectData_D3D* data = GetVertexArrayEffectData(array, 0x27 | 1u << 9);
    ASSERT_EQ(data->mStreamCount, 2);
    EXPECT_EQ(data->mpStreamBuffers[0], interleaved.GetDeviceBuffer());
    EXPECT_EQ(data->mStreamStrides[0], 24u);
    EXPECT_EQ(data->mpStreamBuffers[1], normals.GetDeviceBuffer());
    EXPECT_EQ(data->mStreamStrides[1], 8u);
    EXPECT_EQ(data->mpIndexBuffer, nullptr);
    EXPECT_EQ(Calls("CreateVertexDeclaration"),
              std::vector<std::string>{"CreateVertexDeclaration " +
                                       Element(0, 0, d3d::kDeclUByte4N, d3d::kUsageColor, 0) + " " +
                                       Element(0, 4, d3d::kDeclFloat2, d3d::kUsageTexCoord, 0) + " " +
                                       Element(0, 12, d3d::kDeclFloat3, d3d::kUsagePosition, 0) + " " +
                                       Element(1, 0, d3d::kDeclShort4N, d3d::kUsageNormal, 0)});
    // Another mask of the same array is a record of its own.
    K3VertexArrayEffectData_D3D* positions = GetVertexArrayEffectData(array, 0x1);
    EXPECT_NE(positions, data);
    EXPECT_EQ(positions->mStreamCount, 1);
    EXPECT_EQ(positions->GetElements().size(), 1u);
}

TEST_F(VertexDeclarationsTest, EntriesWithOneCrcAreToldApartByTheirElements) {
    SetVertexDeclarationCrcForTest(&DeclarationTestSameCrc);
    K3VertexBuffer_D3D floats, shorts, again;
    MakeVertexBuffer(floats, 12, {{0, 0, 3, K3C::eVTypeFloat}});
    MakeVertexBuffer(shorts, 8, {{0, 0, 4, K3C::eVTypeS16}});
    MakeVertexBuffer(again, 12, {{0, 0, 3, K3C::eVTypeFloat}});
    K3VertexArray a, b, c;
    a.SetVertexBuffer(&floats);
    b.SetVertexBuffer(&shorts);
    c.SetVertexBuffer(&again);
    d3d::VertexDeclaration* da = GetVertexArrayEffectData(a, 0x1)->GetDeclaration();
    d3d::VertexDeclaration* db = GetVertexArrayEffectData(b, 0x1)->GetDeclaration();
    d3d::VertexDeclaration* dc = GetVertexArrayEffectData(c, 0x1)->GetDeclaration();
    EXPECT_NE(da, db);
    EXPECT_EQ(da, dc);
    EXPECT_EQ(GetVertexDeclarationCacheSize(), 2u);
    EXPECT_EQ(GetVertexArrayEffectData(a, 0x1)->mDeclarationCrc, 7u);
}

TEST_F(VertexDeclarationsTest, ComponentTypesMapToDeclarationTypes) {
    const struct {
        int32_t type;
        uint8_t byCount[4];
    } rows[] = {
        {K3C::eVTypeFloat, {d3d::kDeclFloat1, d3d::kDeclFloat2, d3d::kDeclFloat3, d3d::kDeclFloat4}},
        {K3C::eVTypeU8N, {d3d::kDeclUByte4N, d3d::kDeclUByte4N, d3d::kDeclUByte4N, d3d::kDeclUByte4N}},
        {K3C::eVTypeS16N, {d3d::kDeclShort2N, d3d::kDeclShort2N, d3d::kDeclShort4N, d3d::kDeclShort4N}},
        {K3C::eVTypeU16N, {d3d::kDeclUShort2N, d3d::kDeclUShort2N, d3d::kDeclUShort4N, d3d::kDeclUShort4N}},
        {K3C::eVTypeU8, {d3d::kDeclUByte4, d3d::kDeclUByte4, d3d::kDeclUByte4, d3d::kDeclUByte4}},
        {K3C::eVTypeS16, {d3d::kDeclShort2, d3d::kDeclShort2, d3d::kDeclShort4, d3d::kDeclShort4}},
        {K3C::eVTypeS8N, {0xFF, 0xFF, 0xFF, 0xFF}},
        {K3C::eVTypeN11_11_10, {0xFF, 0xFF, 0xFF, 0xFF}},
        {K3C::eVTypeS8, {0xFF, 0xFF, 0xFF, 0xFF}},
        {K3C::eVTypeU16, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& row : rows)
        for (uint32_t count = 1; count <= 4; ++count)
            EXPECT_EQ(VertexDeclarationType(row.type, count), row.byCount[count - 1]) << row.type << " x " << count;
    EXPECT_EQ(VertexDeclarationType(K3C::eVTypeFloat, 0), 0xFF);
    EXPECT_EQ(VertexDeclarationType(K3C::eVTypeFloat, 5), 0xFF);
}

TEST_F(VertexDeclarationsTest, ARefusedDeclarationStillBindsStreamsAndIndices) {
    for (int32_t type : {K3C::eVTypeS8N, K3C::eVTypeN11_11_10, K3C::eVTypeS8, K3C::eVTypeU16}) {
        SCOPED_TRACE(type);
        K3VertexBuffer_D3D vb;
        MakeVertexBuffer(vb, 16, {{0, 0, 3, K3C::eVTypeFloat}, {2, 12, 4, type}});
        K3IndexBuffer_D3D ib;
        ASSERT_TRUE(ib.Create(6, K3IndexBuffer::eFormatIndex16, 0));
        K3VertexArray array;
        array.SetVertexBuffer(&vb);
        array.SetIndexBuffer(&ib);
        auto effect = Make(NewGlslEntry({GlslPass({36}, {}, 0, 0x5)}));
        effect->BeginPass(0);
        const K3EffectBatch batch{0, 2, 4};
        K3EffectDraw draw;
        draw.mpBatches = &batch;
        draw.mBatchCount = 1;
        draw.mpVertexArray = &array;
        draw.mMaxIndex = 3;
        ClearCalls();
        effect->Draw(draw);
        EXPECT_EQ(GetVertexArrayEffectData(array, 0x5)->GetDeclaration(), nullptr);
        EXPECT_EQ(GetVertexDeclarationCacheSize(), 0u);
        EXPECT_EQ(CallsOf({"SetVertexDeclaration", "SetStreamSource", "SetIndices", "Draw"}),
                  (std::vector<std::string>{"SetVertexDeclaration null",
                                            "SetStreamSource 0 " + d3d::FakeObjectTag(vb.GetDeviceBuffer()) + " 0 16",
                                            "SetIndices " + d3d::FakeObjectTag(ib.GetDeviceBuffer()),
                                            "DrawIndexedPrimitive 4 0 0 4 0 2"}));
        effect->UnbindAll();
    }
}

} // namespace
