#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "renderdevice/BuiltInRenderResources.h"
#include "renderdevice/DynamicDrawData.h"
#include "renderdevice/CameraHost.h"
#include "renderdevice/support/TextureFixture.h"

namespace {

using namespace texturetest;
using BIR = BuiltInRenderResources;

int32_t gBuiltInRenderW = 0, gBuiltInRenderH = 0;

class BuiltInRenderResourcesTest : public TextureFixture {
protected:
    void SetUp() override {
        TextureFixture::SetUp();
        gBuiltInRenderW = 160;
        gBuiltInRenderH = 90;
        CameraHost host;
        host.getRenderSize = [](int32_t& w, int32_t& h) {
            w = gBuiltInRenderW;
            h = gBuiltInRenderH;
        };
        SetCameraHost(&host);
    }
    void TearDown() override {
        BIR::Release();
        SetCameraHost(nullptr);
        TextureFixture::TearDown();
    }
    // The bytes of a vertex or index buffer as T values.
    template <class T> static std::vector<T> Contents(K3VertexBuffer_D3D* vb) {
        std::vector<T> out;
        if (!vb || !vb->Lock(true)) return out;
        out.resize(size_t(vb->mNumVerts) * size_t(vb->mVertSize) / sizeof(T));
        std::memcpy(out.data(), vb->GetLockedData(), out.size() * sizeof(T));
        vb->Unlock();
        return out;
    }
    static std::vector<uint16_t> Indices(K3IndexBuffer_D3D* ib) {
        std::vector<uint16_t> out;
        if (!ib || !ib->Lock()) return out;
        out.resize(size_t(ib->mNumIndicies));
        std::memcpy(out.data(), ib->GetLockedData(), out.size() * 2);
        ib->Unlock();
        return out;
    }
    static std::vector<float> Floats(int32_t vb) { return Contents<float>(BIR::GetVertexBuffer(vb)); }
    static std::vector<float> ClipQuad(float w, float h) {
        const float dx = 1 / w, dy = 1 / h;
        return {-1 - dx, -1 + dy, 0.5f, 0, 1, 0, -1 - dx, 1 + dy, 0.5f, 0, 0, 1,
                1 - dx,  1 + dy,  0.5f, 1, 0, 2, 1 - dx,  -1 + dy, 0.5f, 1, 1, 3};
    }
    // The texels of a 1-row ARGB8 texture as (b, g, r, a) words.
    static std::vector<uint32_t> Texels(K3Texture& t) {
        const std::vector<uint8_t> bytes = LevelBytes(t, 0);
        std::vector<uint32_t> out(bytes.size() / 4);
        std::memcpy(out.data(), bytes.data(), out.size() * 4);
        return out;
    }
    static int Lines(const std::string& text) {
        int n = 0;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i)
            if (GetEngineConsole()->GetLine(i).mText.find(text.c_str()) != String::npos) ++n;
        return n;
    }
};

TEST_F(BuiltInRenderResourcesTest, DeviceCreationsMakeEachOnceAndFollowTheRenderSize) {
    ASSERT_TRUE(RenderDevice::Create(&mWindowTag));
    const int vertexBuffers = Count("CreateVertexBuffer"), indexBuffers = Count("CreateIndexBuffer"),
              textures = Count("CreateTexture");
    EXPECT_EQ(vertexBuffers, 8);
    EXPECT_EQ(indexBuffers, 5);
    EXPECT_EQ(textures, 3);
    EXPECT_EQ(Floats(BIR::eVB_ClipQuad), ClipQuad(160, 90));
    std::vector<void*> slots;
    for (int32_t i = 0; i < BIR::eVA_Count; ++i) slots.push_back(BIR::GetVertexArray(i));
    for (int32_t i = 0; i < BIR::eVB_Count; ++i) slots.push_back(BIR::GetVertexBuffer(i));
    for (int32_t i = 0; i < BIR::eIB_Count; ++i) slots.push_back(BIR::GetIndexBuffer(i));
    slots.push_back(BIR::GetWhiteTexture());
    slots.push_back(BIR::GetBlackTexture());
    slots.push_back(BIR::GetSpotLightWhiteTexture());
    for (void* s : slots) EXPECT_NE(s, nullptr);

    gBuiltInRenderW = 80;
    gBuiltInRenderH = 45;
    ASSERT_TRUE(RenderDevice::Create(&mWindowTag));
    EXPECT_EQ(Count("CreateVertexBuffer"), vertexBuffers);
    EXPECT_EQ(Count("CreateIndexBuffer"), indexBuffers);
    EXPECT_EQ(Count("CreateTexture"), textures);
    std::vector<void*> again;
    for (int32_t i = 0; i < BIR::eVA_Count; ++i) again.push_back(BIR::GetVertexArray(i));
    for (int32_t i = 0; i < BIR::eVB_Count; ++i) again.push_back(BIR::GetVertexBuffer(i));
    for (int32_t i = 0; i < BIR::eIB_Count; ++i) again.push_back(BIR::GetIndexBuffer(i));
    again.push_back(BIR::GetWhiteTexture());
    again.push_back(BIR::GetBlackTexture());
    again.push_back(BIR::GetSpotLightWhiteTexture());
    EXPECT_EQ(again, slots);
    const std::vector<float> clip = Floats(BIR::eVB_ClipQuad);
    EXPECT_EQ(clip, ClipQuad(80, 45));
    ASSERT_EQ(clip.size(), 24u);
    EXPECT_EQ((std::vector<float>(clip.begin(), clip.begin() + 6)),
              (std::vector<float>{-1 - 1.0f / 80, -1 + 1.0f / 45, 0.5f, 0, 1, 0}));
}

TEST_F(BuiltInRenderResourcesTest, BufferContentsMatchTheTable) {
    BIR::Create();
    struct Expected {
        int32_t vb, stride, count;
    };
    for (const Expected& e : {Expected{0, 4, 65535}, Expected{1, 4, 65535}, Expected{2, 16, 4}, Expected{3, 24, 4},
                              Expected{4, 12, 8}, Expected{5, 12, 231}, Expected{6, 12, 14}, Expected{7, 16, 6}}) {
        SCOPED_TRACE(e.vb);
        ASSERT_NE(BIR::GetVertexBuffer(e.vb), nullptr);
        EXPECT_EQ(BIR::GetVertexBuffer(e.vb)->mVertSize, e.stride);
        EXPECT_EQ(BIR::GetVertexBuffer(e.vb)->mNumVerts, e.count);
    }
    // VB 0 opaque black bytes, VB 1 floats of 1.0, for every vertex.
    const std::vector<uint32_t> colours = Contents<uint32_t>(BIR::GetVertexBuffer(0));
    ASSERT_EQ(colours.size(), 65535u);
    EXPECT_EQ(std::count(colours.begin(), colours.end(), 0xFF000000u), 65535);
    const std::vector<float> second = Floats(1);
    EXPECT_EQ(std::count(second.begin(), second.end(), 1.0f), 65535);
    EXPECT_TRUE(BIR::GetVertexBuffer(0)->HasComponent(K3VertexBuffer::eSlotColor));
    EXPECT_TRUE(BIR::GetVertexBuffer(1)->HasComponent(K3VertexBuffer::eSlotColor2));

    EXPECT_EQ(Floats(2), (std::vector<float>{0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 0}));
    EXPECT_EQ(Floats(4), (std::vector<float>{-1, -1, -1, -1, -1, 1, -1, 1, -1, -1, 1, 1,
                                             1,  -1, -1, 1,  -1, 1, 1,  1, -1, 1,  1, 1}));
    EXPECT_EQ(Indices(BIR::GetIndexBuffer(0)), (std::vector<uint16_t>{7, 6, 2, 3, 6, 4, 0, 2, 4, 5, 1, 0, 5, 7, 3, 1}));
    EXPECT_EQ(Indices(BIR::GetIndexBuffer(1)),
              (std::vector<uint16_t>{6, 2, 0, 0, 4, 6, 1, 3, 7, 7, 5, 1, 2, 6, 7, 7, 3, 2,
                                     5, 4, 0, 0, 1, 5, 3, 1, 0, 0, 2, 3, 4, 5, 7, 7, 6, 4}));

    // Sphere: unit points, poles on y, ring 5 on the equator starting at +x.
    const std::vector<float> sphere = Floats(5);
    ASSERT_EQ(sphere.size(), 231u * 3);
    for (size_t v = 0; v < 231; ++v)
        EXPECT_NEAR(std::sqrt(sphere[v * 3] * sphere[v * 3] + sphere[v * 3 + 1] * sphere[v * 3 + 1] +
                              sphere[v * 3 + 2] * sphere[v * 3 + 2]),
                    1.0, 1e-5)
            << v;
    const struct {
        size_t vertex;
        float x, y, z;
    } points[] = {{0, 0, 1, 0}, {20, 0, 1, 0}, {105, 1, 0, 0}, {110, 0, 0, 1}, {115, -1, 0, 0}, {125, 1, 0, 0},
                  {210, 0, -1, 0}, {21 + 5, 0, std::cos(0.1f * 3.14159265f), std::sin(0.1f * 3.14159265f)}};
    for (const auto& p : points) {
        SCOPED_TRACE(p.vertex);
        EXPECT_NEAR(sphere[p.vertex * 3], p.x, 1e-5);
        EXPECT_NEAR(sphere[p.vertex * 3 + 1], p.y, 1e-5);
        EXPECT_NEAR(sphere[p.vertex * 3 + 2], p.z, 1e-5);
    }
    const std::vector<uint16_t> wire = Indices(BIR::GetIndexBuffer(2));
    ASSERT_EQ(wire.size(), 800u);
    EXPECT_EQ((std::vector<uint16_t>(wire.begin(), wire.begin() + 8)), (std::vector<uint16_t>{0, 1, 1, 22, 1, 2, 2, 23}));
    EXPECT_EQ((std::vector<uint16_t>(wire.end() - 4, wire.end())), (std::vector<uint16_t>{208, 209, 209, 230}));
    // Ring 1 starts after the 20 lines pairs of ring 0: (21, 22), (22, 43).
    EXPECT_EQ((std::vector<uint16_t>(wire.begin() + 80, wire.begin() + 84)), (std::vector<uint16_t>{21, 22, 22, 43}));

    const float h = 0.075f;
    EXPECT_EQ(Floats(6), (std::vector<float>{0, 0, 0, 0, 0, 0.75f,
                                             -h, -h, 0.75f, -h, h, 0.75f, 0, 0, 1,
                                             h, -h, 0.75f, h, h, 0.75f, 0, 0, 1,
                                             -h, h, 0.75f, h, h, 0.75f, 0, 0, 1,
                                             -h, -h, 0.75f, h, -h, 0.75f, 0, 0, 1}));
    // Axis: position, then colour bytes r, g, b, a.
    const std::vector<uint8_t> axis = Contents<uint8_t>(BIR::GetVertexBuffer(7));
    ASSERT_EQ(axis.size(), 96u);
    const float positions[6][3] = {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {0, 0, 0}};
    const uint8_t rgba[6][4] = {{255, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255},
                                {0, 255, 0, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}};
    for (int v = 0; v < 6; ++v) {
        SCOPED_TRACE(v);
        float p[3];
        std::memcpy(p, &axis[size_t(v) * 16], 12);
        EXPECT_EQ((std::vector<float>(p, p + 3)), (std::vector<float>(positions[v], positions[v] + 3)));
        EXPECT_EQ((std::vector<uint8_t>(&axis[size_t(v) * 16 + 12], &axis[size_t(v) * 16 + 16])),
                  (std::vector<uint8_t>(rgba[v], rgba[v] + 4)));
    }

    EXPECT_EQ(Indices(BIR::GetIndexBuffer(3)),
              (std::vector<uint16_t>{0, 1, 3, 3, 1, 4, 2, 3, 6, 6, 3, 7, 7, 3, 4, 7, 4, 8, 8, 4, 5,
                                     8, 5, 9, 7, 8, 10, 8, 11, 10, 2, 0, 3, 4, 1, 5, 6, 7, 10, 11, 8, 9}));
    const std::vector<uint16_t> quads = Indices(BIR::GetIndexBuffer(4));
    ASSERT_EQ(quads.size(), 98304u);
    for (size_t q : {size_t(0), size_t(1), size_t(8191), size_t(16383)}) {
        const uint16_t v = uint16_t(4 * q);
        EXPECT_EQ((std::vector<uint16_t>(quads.begin() + long(6 * q), quads.begin() + long(6 * q + 6))),
                  (std::vector<uint16_t>{v, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 2), uint16_t(v + 3), v}))
            << q;
    }

    const struct {
        int32_t va, vb, ib;
    } arrays[] = {{0, 2, -1}, {1, 3, -1}, {2, 4, 0}, {3, 4, 1}, {4, 5, 2}, {5, 6, -1}, {6, 7, -1}};
    for (const auto& a : arrays) {
        SCOPED_TRACE(a.va);
        ASSERT_NE(BIR::GetVertexArray(a.va), nullptr);
        EXPECT_EQ(BIR::GetVertexArray(a.va)->GetVertexBuffer(K3VertexBuffer::eSlotPosition), BIR::GetVertexBuffer(a.vb));
        EXPECT_EQ(BIR::GetVertexArray(a.va)->GetIndexBuffer(),
                  a.ib < 0 ? nullptr : static_cast<K3IndexBuffer*>(BIR::GetIndexBuffer(a.ib)));
    }
    EXPECT_EQ(BIR::GetVertexArray(1)->GetVertexBuffer(K3VertexBuffer::eSlotUV1), BIR::GetVertexBuffer(3));
    EXPECT_EQ(BIR::GetVertexArray(6)->GetVertexBuffer(K3VertexBuffer::eSlotColor), BIR::GetVertexBuffer(7));
}

TEST_F(BuiltInRenderResourcesTest, WhatTheDeviceRefusedIsMadeAtTheNextCreation) {
    // Refused: the screen quad (first vertex buffer), VB 0 (third), the white texture (first)
    // and IB 4 (second index buffer).
    State().results["CreateVertexBuffer"] = {d3d::kInvalidCall, d3d::kOk, d3d::kInvalidCall};
    State().results["CreateTexture"] = {d3d::kInvalidCall};
    State().results["CreateIndexBuffer"] = {d3d::kOk, d3d::kInvalidCall};
    BIR::Create();
    EXPECT_EQ(BIR::GetVertexBuffer(BIR::eVB_ScreenQuad)->GetDeviceBuffer(), nullptr);
    EXPECT_EQ(BIR::GetVertexBuffer(BIR::eVB_DefaultColor), nullptr);
    EXPECT_EQ(BIR::GetWhiteTexture(), nullptr);
    EXPECT_EQ(BIR::GetIndexBuffer(BIR::eIB_Quads), nullptr);
    EXPECT_NE(BIR::GetVertexBuffer(BIR::eVB_DefaultColor2), nullptr);
    EXPECT_NE(BIR::GetBlackTexture(), nullptr);

    BIR::Create();
    ASSERT_NE(BIR::GetVertexBuffer(BIR::eVB_DefaultColor), nullptr);
    const std::vector<uint32_t> colours = Contents<uint32_t>(BIR::GetVertexBuffer(BIR::eVB_DefaultColor));
    EXPECT_EQ(std::count(colours.begin(), colours.end(), 0xFF000000u), 65535);
    ASSERT_NE(BIR::GetWhiteTexture(), nullptr);
    EXPECT_EQ(std::string(BIR::GetWhiteTexture()->mName.c_str()), "Static White Texture");
    ASSERT_NE(BIR::GetIndexBuffer(BIR::eIB_Quads), nullptr);
    EXPECT_EQ(Indices(BIR::GetIndexBuffer(BIR::eIB_Quads)).size(), 98304u);
    EXPECT_EQ(Floats(BIR::eVB_ScreenQuad), (std::vector<float>{0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 0}));
    EXPECT_EQ(BIR::GetVertexArray(BIR::eVA_ScreenQuad)->GetVertexBuffer(K3VertexBuffer::eSlotPosition),
              BIR::GetVertexBuffer(BIR::eVB_ScreenQuad));
}

TEST_F(BuiltInRenderResourcesTest, SolidTexturesAndToonGradients) {
    BIR::Create();
    K3SamplerStateBlock spot = K3SamplerStateBlock::GetDefault();
    spot.SetField(eSamplerState_AddressU, 2);
    spot.SetField(eSamplerState_AddressV, 2);
    spot.SetField(eSamplerState_BorderColor, 0);
    spot.SetField(eSamplerState_Filtered, 0);
    const struct {
        K3Texture* texture;
        const char* name;
        uint32_t texel; // b, g, r, a bytes
        uint32_t sampler;
    } rows[] = {
        {BIR::GetWhiteTexture(), "Static White Texture", 0xFFFFFFFFu, K3SamplerStateBlock::kDefaultWord},
        {BIR::GetBlackTexture(), "Static Black Texture", 0x00000000u, K3SamplerStateBlock::kDefaultWord},
        {BIR::GetSpotLightWhiteTexture(), "Static Spot Light White Texture", 0xFFFFFFFFu, spot.mData},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.texture, nullptr);
        EXPECT_EQ(std::string(row.texture->mName.c_str()), row.name);
        EXPECT_EQ(row.texture->mWidth, 1u);
        EXPECT_EQ(row.texture->mHeight, 1u);
        EXPECT_EQ(Texels(*row.texture), std::vector<uint32_t>{row.texel});
        EXPECT_EQ(row.texture->mSamplerState.mData, row.sampler);
    }
    EXPECT_EQ(spot.GetField(eSamplerState_AddressU), 2u);

    K3Texture* three = BIR::GetToonTexture(3);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(BIR::GetToonTexture(3), three);
    EXPECT_EQ(Count("CreateTexture"), 4);
    EXPECT_EQ(std::string(three->mName.c_str()), "ToonTexture_3");
    EXPECT_EQ(three->mSamplerState.GetField(eSamplerState_AddressU), 0u);
    EXPECT_EQ(three->mSamplerState.GetField(eSamplerState_AddressV), 0u);
    EXPECT_EQ(three->mSamplerState.GetField(eSamplerState_Filtered), 1u);
    const std::vector<uint32_t> texels = Texels(*three);
    ASSERT_EQ(texels.size(), 64u);
    std::vector<int> bands{1};
    for (size_t x = 1; x < texels.size(); ++x) {
        if (texels[x] == texels[x - 1]) ++bands.back();
        else bands.push_back(1);
    }
    EXPECT_EQ(bands, (std::vector<int>{22, 22, 20}));
    EXPECT_EQ(texels.back(), 0xFFFFFFFFu);

    // One step, and step counts below one: one band of the start colour.
    for (int32_t steps : {1, 0, -4}) {
        SCOPED_TRACE(steps);
        K3Texture* t = BIR::GetToonTexture(steps);
        ASSERT_NE(t, nullptr);
        const std::vector<uint32_t> flat = Texels(*t);
        ASSERT_EQ(flat.size(), 64u);
        EXPECT_EQ(std::count(flat.begin(), flat.end(), flat[0]), 64);
        const uint8_t grey = uint8_t(flat[0] & 0xFF);
        EXPECT_NEAR(grey, 0.7 * 255, 1.0);
        EXPECT_EQ(flat[0], 0xFF000000u | grey * 0x010101u);
        EXPECT_EQ(std::string(t->mName.c_str()), "ToonTexture_" + std::to_string(steps));
    }
    // A refused gradient is not kept: the next call makes it.
    State().results["CreateTexture"] = {d3d::kInvalidCall};
    EXPECT_EQ(BIR::GetToonTexture(5), nullptr);
    EXPECT_EQ(BIR::Get().mToonTextures.count(5), 0u);
    ASSERT_NE(BIR::GetToonTexture(5), nullptr);
    EXPECT_EQ(BIR::GetToonTexture(5), BIR::GetToonTexture(5));
}

TEST_F(BuiltInRenderResourcesTest, ReleaseEmptiesEverySlotAndLookupsComeBackByName) {
    mGame->Put("beckmann_lookup.d3dtx", StoredTexture(eSurface_ARGB8, 4, 4, 1));
    BIR::Create();
    K3Texture* toon = BIR::GetToonTexture(2);
    ASSERT_NE(toon, nullptr);
    K3Texture* lookup = BIR::GetBeckmannLookupTexture();
    ASSERT_NE(lookup, nullptr);
    EXPECT_EQ(lookup->mWidth, 4u);

    // The restart's release drops only the handles.
    BIR::ReleaseLookupHandles();
    for (const Handle<K3Texture>& h : BIR::Get().mhLookups) EXPECT_TRUE(h.IsEmpty());
    EXPECT_TRUE(BIR::Get().mhDefaultFont.IsEmpty());
    EXPECT_NE(BIR::GetWhiteTexture(), nullptr);
    EXPECT_EQ(BIR::GetToonTexture(2), toon);

    EXPECT_NE(BIR::GetBeckmannLookupTexture(), nullptr);
    BIR::Release();
    for (int32_t i = 0; i < BIR::eVA_Count; ++i) EXPECT_EQ(BIR::GetVertexArray(i), nullptr);
    for (int32_t i = 0; i < BIR::eVB_Count; ++i) EXPECT_EQ(BIR::GetVertexBuffer(i), nullptr);
    for (int32_t i = 0; i < BIR::eIB_Count; ++i) EXPECT_EQ(BIR::GetIndexBuffer(i), nullptr);
    EXPECT_EQ(BIR::GetWhiteTexture(), nullptr);
    EXPECT_EQ(BIR::GetBlackTexture(), nullptr);
    EXPECT_EQ(BIR::GetSpotLightWhiteTexture(), nullptr);
    EXPECT_TRUE(BIR::Get().mToonTextures.empty());
    for (const Handle<K3Texture>& h : BIR::Get().mhLookups) EXPECT_TRUE(h.IsEmpty());
    EXPECT_EQ(State().vertexBuffersAlive, 0);
    EXPECT_EQ(State().indexBuffersAlive, 0);

    // On demand again: a new toon texture, the lookup by its name, stamped as used now.
    EXPECT_NE(BIR::GetToonTexture(2), nullptr);
    EXPECT_EQ(BIR::Get().mToonTextures.size(), 1u);
    HandleObjectInfo::AdvanceCacheFrame();
    HandleObjectInfo::AdvanceRenderPass();
    ASSERT_NE(BIR::GetBeckmannLookupTexture(), nullptr);
    const Handle<K3Texture>& h = BIR::Get().mhLookups[BIR::eLookup_Beckmann];
    EXPECT_EQ(h.GetObjectName(), Symbol("beckmann_lookup.d3dtx"));
    EXPECT_EQ(h.GetHandleObjectInfo()->GetLastUseFrame(), HandleObjectInfo::GetCacheFrame());
    EXPECT_EQ(h.GetHandleObjectInfo()->GetRenderStamp(), HandleObjectInfo::GetRenderPass());
}

TEST_F(BuiltInRenderResourcesTest, MissingOrDamagedLookupsGiveNullOnceReported) {
    std::vector<uint8_t> damaged = StoredTexture(eSurface_ARGB8, 4, 4, 1);
    damaged.resize(damaged.size() / 2);
    mGame->Put("smaa_area_lookup.d3dtx", damaged);
    const struct {
        const char* name;
        void* (*get)();
    } rows[] = {
        {"random_lookup.d3dtx", [] { return static_cast<void*>(BIR::GetRandomLookupTexture()); }},
        {"smaa_area_lookup.d3dtx", [] { return static_cast<void*>(BIR::GetSmaaAreaLookupTexture()); }},
        {"default.font", [] { return static_cast<void*>(BIR::GetDefaultFont()); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.get(), nullptr);
        EXPECT_EQ(row.get(), nullptr);
        EXPECT_EQ(Lines(std::string("Load failed: ") + row.name), 1);
    }
    EXPECT_EQ(BIR::Get().mhLookups[BIR::eLookup_Random].GetObjectName(), Symbol("random_lookup.d3dtx"));
    EXPECT_EQ(BIR::Get().mhDefaultFont.GetObjectName(), Symbol("default.font"));
    // A handle emptied meanwhile is pointed at its name again.
    BIR::Get().mhLookups[BIR::eLookup_Random].Clear();
    EXPECT_EQ(BIR::GetRandomLookupTexture(), nullptr);
    EXPECT_EQ(BIR::Get().mhLookups[BIR::eLookup_Random].GetObjectName(), Symbol("random_lookup.d3dtx"));
}

TEST_F(BuiltInRenderResourcesTest, DefaultStreamsGrowForLargerMeshesKeepingTheirContents) {
    BIR::Create();
    K3VertexBuffer_D3D* colour = BIR::GetVertexBuffer(BIR::eVB_DefaultColor);
    K3VertexBuffer_D3D* second = BIR::GetVertexBuffer(BIR::eVB_DefaultColor2);
    EXPECT_TRUE(BIR::GrowDefaultStreams(1000)); // within: nothing changes
    EXPECT_EQ(colour->mNumVerts, 65535);
    EXPECT_TRUE(BIR::GrowDefaultStreams(70000));
    // The same objects (meshes' arrays point at them), now larger, with the same contents.
    EXPECT_EQ(BIR::GetVertexBuffer(BIR::eVB_DefaultColor), colour);
    EXPECT_EQ(BIR::GetVertexBuffer(BIR::eVB_DefaultColor2), second);
    const std::vector<uint32_t> colours = Contents<uint32_t>(colour);
    ASSERT_EQ(colours.size(), 70000u);
    EXPECT_EQ(std::count(colours.begin(), colours.end(), 0xFF000000u), 70000);
    const std::vector<float> ones = Contents<float>(second);
    ASSERT_EQ(ones.size(), 70000u);
    EXPECT_EQ(std::count(ones.begin(), ones.end(), 1.0f), 70000);
    EXPECT_TRUE(colour->HasComponent(K3VertexBuffer::eSlotColor));
    EXPECT_EQ(BIR::GetDefaultStreamVertices(), 70000);
    // A buffer past 2 GB is refused.
    EXPECT_FALSE(BIR::GrowDefaultStreams(0x20000000));
    EXPECT_EQ(BIR::GetDefaultStreamVertices(), 70000);
    EXPECT_EQ(colour->mNumVerts, 70000);
    // Kept through a device reset; a release goes back to the start.
    ASSERT_TRUE(RenderDevice::Create(&mWindowTag));
    EXPECT_EQ(BIR::GetVertexBuffer(BIR::eVB_DefaultColor)->mNumVerts, 70000);
    BIR::Release();
    BIR::Create();
    EXPECT_EQ(BIR::GetVertexBuffer(BIR::eVB_DefaultColor)->mNumVerts, 65535);
    // Asked before the creation: made at that size.
    BIR::Release();
    EXPECT_TRUE(BIR::GrowDefaultStreams(66000));
    BIR::Create();
    EXPECT_EQ(BIR::GetVertexBuffer(BIR::eVB_DefaultColor2)->mNumVerts, 66000);
}

TEST_F(BuiltInRenderResourcesTest, BuiltInBufferFunctionsAndDeviceHelpers) {
    auto* v = static_cast<float*>(BIR::CreateBuiltInVertexBuffer(BIR::eVB_Cube, 2));
    ASSERT_NE(v, nullptr);
    v[5] = 3.0f;
    EXPECT_TRUE(BIR::UnlockBuiltInVertexBuffer(BIR::eVB_Cube));
    EXPECT_EQ(BIR::GetVertexBuffer(BIR::eVB_Cube)->mVertSize, 12);
    EXPECT_EQ(Floats(BIR::eVB_Cube)[5], 3.0f);
    auto* i = static_cast<uint16_t*>(BIR::CreateBuiltInIndexBuffer(BIR::eIB_Text, 3));
    ASSERT_NE(i, nullptr);
    i[2] = 9;
    EXPECT_TRUE(BIR::UnlockBuiltInIndexBuffer(BIR::eIB_Text));
    EXPECT_EQ(Indices(BIR::GetIndexBuffer(BIR::eIB_Text)), (std::vector<uint16_t>{0, 0, 9}));
    EXPECT_EQ(BIR::CreateBuiltInVertexBuffer(8, 2), nullptr);
    EXPECT_EQ(BIR::CreateBuiltInIndexBuffer(-1, 2), nullptr);
    EXPECT_FALSE(BIR::UnlockBuiltInVertexBuffer(BIR::eVB_Arrow));

    const struct {
        uint32_t format;
        bool stencilDepth;
    } formats[] = {{75, true}, {83, true}, {d3d::kFmtINTZ, true}, {77, false}, {80, false},
                   {71, false}, {0, false}, {d3d::kFmtDF24, false}};
    for (const auto& f : formats) EXPECT_EQ(IsStencilDepthFormat(f.format), f.stencilDepth) << f.format;
    for (int32_t result : {0, int32_t(d3d::kOutOfMemory), -1})
        EXPECT_STREQ(GetDirect3DErrorText(result), "Unknown Error");
}

} // namespace
