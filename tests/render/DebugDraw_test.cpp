// Debug drawing on the fake device: the instances the queued shapes push (effect, blocks,
// geometry, draw ranges, world), the vertices of the dynamic shapes and text, and the passes
// the two full-screen draws run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "renderdevice/BuiltInRenderResources.h"
#include "render/CameraParameters.h"
#include "render/DebugDraw.h"
#include "renderdevice/DynamicDrawData.h"
#include "render/ParamBlocks.h"
#include "renderdevice/RenderFrameHeap.h"
#include "renderdevice/RenderInstanceLists.h"
#include "render/ScreenParameters.h"
#include "render/support/EffectFixture.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"

using namespace effecttest;

namespace {

struct DebugDrawRange {
    uint16_t type, start, count;
    bool operator==(const DebugDrawRange&) const = default;
};

std::vector<DebugDrawRange> DebugDrawRangesOf(const RenderInstance& instance) {
    std::vector<DebugDrawRange> out;
    for (const RenderDrawRange* r = instance.mpDrawRanges; r; r = r->mpNext)
        out.push_back({r->mPrimitiveType, r->mStart, r->mPrimitiveCount});
    return out;
}

// The bytes of the instance's first vertex stream, count vertices.
std::vector<uint8_t> DebugDrawVertexBytes(const RenderInstance& instance, int32_t count) {
    std::vector<uint8_t> out;
    if (!instance.mpVertexArray) return out;
    auto* vb = dynamic_cast<K3VertexBuffer_D3D*>(instance.mpVertexArray->GetVertexBuffer(0));
    if (!vb || count > vb->mNumVerts || !vb->Lock(true)) return out;
    const uint8_t* p = vb->GetLockedData();
    out.assign(p, p + size_t(count) * size_t(vb->mVertSize));
    vb->Unlock();
    return out;
}

std::vector<float> DebugDrawFloats(const std::vector<uint8_t>& bytes) {
    std::vector<float> out(bytes.size() / 4);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

void DebugDrawExpectMatrix(const Matrix4& got, const Matrix4& want) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(got.m[r][c], want.m[r][c], 1e-5f) << r << "," << c;
}

// Records what the full-screen draws ask of the effect.
class DebugDrawRecordingDriver final : public RenderEffectDriver {
public:
    int32_t GetPassCount(K3Effect&) override { return passCount; }
    void BeginPass(K3Effect&, int32_t pass) override { calls.push_back("Begin " + std::to_string(pass)); }
    void Draw(K3Effect& effect, const RenderInstance& instance) override {
        calls.push_back("Draw");
        if (watched) loadedAtDraw.push_back(watched->mNumMipLevelsLoaded);
        drawn.push_back(instance);
        drawnEffect = &effect;
        if (auto* camera = static_cast<const CameraParams*>(instance.mpParamBlocks[0]))
            projections.push_back(camera->mpCamera ? camera->mpCamera->GetProjectionMatrix() : Matrix4());
    }
    void EndPass(K3Effect&) override { calls.push_back("End"); }
    void UnbindAll(K3Effect&) override { calls.push_back("Unbind"); }
    void ForgetAppliedGroups() override { calls.push_back("Forget"); }

    int32_t passCount = 2;
    std::vector<std::string> calls;
    std::vector<RenderInstance> drawn;
    std::vector<Matrix4> projections;
    K3Effect* drawnEffect = nullptr;
    // The loaded levels of this texture at each draw.
    const K3Texture* watched = nullptr;
    std::vector<uint32_t> loadedAtDraw;
};

class DebugDrawFixture : public EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        BuiltInRenderResources::Create();
        SetRenderEffectDriver(&mDriver);
    }
    void TearDown() override {
        SetRenderEffectDriver(nullptr);
        SetDebugDrawFontSource(nullptr);
        SetCameraHost(nullptr);
        RewindRenderFrameHeap();
        BuiltInRenderResources::Release();
        EffectFixture::TearDown();
    }
    void PutEffect(int32_t type, uint32_t features) { PutTestEffect(type, features); }
    void PutSceneEffects() {
        PutEffect(2, 0);
        PutEffect(2, eEffectFeature_VertexColor);
        PutEffect(3, 0);
    }
    static K3EffectBinary* Binary(int32_t type, uint32_t features) {
        return GetEffectBinaryHandle(type, features).GetObject();
    }

    RenderInstanceLists mLists;
    DebugDrawRecordingDriver mDriver;
};

using DebugDrawShapes = DebugDrawFixture;

TEST_F(DebugDrawShapes, EachShapePushesItsEffectBlocksGeometryAndRanges) {
    PutSceneEffects();
    DebugDrawParams params;
    params.mListIndex = 6;
    params.mSortKey = 0x1234;
    params.mColor = Color(0.25f, 0.5f, 0.75f, 1.0f);
    const DebugDrawLine line{{0, 0, 0}, {1, 0, 0}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    const DebugDrawTriangle triangle{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {1, 1, 1, 1}};
    using VA = BuiltInRenderResources;
    struct Case {
        const char* name;
        std::function<RenderInstance*()> draw;
        uint32_t features;
        int32_t vertexArray; // -1: dynamic, -2: none
        uint16_t minVertex, maxVertex;
        std::vector<DebugDrawRange> ranges; // in draw order
    };
    const std::vector<Case> cases = {
        {"box lines", [&] { return DebugDraw::DrawBox(mLists, params, 1, {0, 0, 0}, {1, 1, 1}); }, 0,
         VA::eVA_BoxLines, 0, 15, {{3, 12, 3}, {3, 8, 3}, {3, 4, 3}, {3, 0, 3}}},
        {"box solid", [&] { return DebugDraw::DrawBox(mLists, params, 0, {0, 0, 0}, {1, 1, 1}); }, 0,
         VA::eVA_BoxSolid, 0, 35, {{4, 0, 12}}},
        {"box other mode", [&] { return DebugDraw::DrawBox(mLists, params, 7, {0, 0, 0}, {1, 1, 1}); }, 0, -2, 0,
         0xFFFF, {}},
        {"arc filled", [&] { return DebugDraw::DrawArc(mLists, params, 0, 1, 0, 90); }, 0, -1, 0, 0xFFFF,
         {{6, 0, 32}}},
        {"arc line", [&] { return DebugDraw::DrawArc(mLists, params, 1, 1, 0, 90); }, 0, -1, 0, 0xFFFF, {{3, 0, 32}}},
        {"arc other mode", [&] { return DebugDraw::DrawArc(mLists, params, 2, 1, 0, 90); }, 0, -1, 0, 0xFFFF, {}},
        {"sphere wire", [&] { return DebugDraw::DrawSphere(mLists, params, 1, 2); }, 0, VA::eVA_SphereLines, 0,
         0xFFFF, {{2, 0, 400}}},
        {"sphere mode 0", [&] { return DebugDraw::DrawSphere(mLists, params, 0, 2); }, 0, -2, 0, 0xFFFF, {}},
        {"arrow", [&] { return DebugDraw::DrawArrow(mLists, params, 3); }, 0, VA::eVA_Arrow, 0, 0xFFFF,
         {{3, 0, 1}, {4, 2, 4}}},
        {"axis", [&] { return DebugDraw::DrawAxis(mLists, params, 3); }, 0x400, VA::eVA_Axis, 0, 0xFFFF,
         {{2, 0, 3}}},
        {"lines", [&] { return DebugDraw::DrawLines(mLists, params, &line, 1); }, 0x400, -1, 0, 0xFFFF,
         {{2, 0, 1}}},
        {"triangles", [&] { return DebugDraw::DrawTriangles(mLists, params, &triangle, 1); }, 0x400, -1, 0, 0xFFFF,
         {{4, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mLists.Reset();
        RenderInstance* instance = c.draw();
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(mLists.GetHead(6), instance);
        EXPECT_EQ(mLists.CountInstances(RenderInstanceLists::kAllPasses), 1u);
        EXPECT_EQ(instance->mSortKey, 0x1234u);
        ASSERT_NE(instance->mpEffect, nullptr);
        EXPECT_EQ(instance->mpEffect->GetBinary(), Binary(2, c.features));
        // Unlit in the params colour, no texture block.
        auto* shading = static_cast<const ShadingParams*>(instance->mpParamBlocks[4]);
        ASSERT_NE(shading, nullptr);
        EXPECT_FLOAT_EQ(shading->mSH[0].g, 0.5f);
        EXPECT_NE(shading->mKey, 0u);
        EXPECT_EQ(instance->mpParamBlocks[3], nullptr);
        ASSERT_NE(instance->mpParamBlocks[0], nullptr);
        if (c.vertexArray >= 0) EXPECT_EQ(instance->mpVertexArray, BuiltInRenderResources::GetVertexArray(c.vertexArray));
        else if (c.vertexArray == -1) EXPECT_NE(instance->mpVertexArray, nullptr);
        else EXPECT_EQ(instance->mpVertexArray, nullptr);
        EXPECT_EQ(instance->mMinVertex, c.minVertex);
        EXPECT_EQ(instance->mMaxVertex, c.maxVertex);
        std::vector<DebugDrawRange> ranges = DebugDrawRangesOf(*instance);
        std::vector<DebugDrawRange> want = c.ranges;
        // Ranges are kept newest first; the shaft and the head may come in either order.
        std::sort(ranges.begin(), ranges.end(), [](auto& a, auto& b) { return a.start < b.start; });
        std::sort(want.begin(), want.end(), [](auto& a, auto& b) { return a.start < b.start; });
        EXPECT_EQ(ranges, want);
    }
}

TEST_F(DebugDrawShapes, ParamsStateClipPlaneAndCameraReachTheInstance) {
    PutSceneEffects();
    Camera camera;
    DebugDrawParams params;
    params.mpCamera = &camera;
    params.mClipPlane[2] = 1.0f;
    RenderInstance* instance = DebugDraw::DrawAxis(mLists, params, 1);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(mLists.GetHead(4), instance); // list 4 by default
    EXPECT_EQ(instance->mSortKey, ~0ull);
    EXPECT_EQ(instance->mRenderState, DebugDrawDefaultRenderState());
    auto* block = static_cast<const CameraParams*>(instance->mpParamBlocks[0]);
    EXPECT_EQ(block->mpCamera, &camera);
    EXPECT_EQ(block->mVariance & kEffectVarianceClipPlane, kEffectVarianceClipPlane);
    EXPECT_EQ(block->mClipPlane[2], 1.0f);

    K3RenderStateBlock state = K3RenderStateBlock::GetDefault();
    state.SetBlendMode(eBlendMode_Alpha);
    state.SetField(eRenderState_CullMode, 0);
    EXPECT_EQ(DebugDrawDefaultRenderState(), state);
}

TEST_F(DebugDrawShapes, WorldMatricesPlaceTheUnitShapes) {
    PutSceneEffects();
    DebugDrawParams params;
    MatrixTranslation(params.mWorld, Vector3(100, 0, 0));
    auto world = [](RenderInstance* i) { return static_cast<const CameraParams*>(i->mpParamBlocks[0])->mWorldMatrix; };
    Matrix4 want;
    // Box: centre (2, 3, 4), half extents (1, 2, 3), then the params' world.
    MatrixScalingTranslation(want, Vector3(1, 2, 3), Vector3(102, 3, 4));
    DebugDrawExpectMatrix(world(DebugDraw::DrawBox(mLists, params, 1, {1, 1, 1}, {3, 5, 7})), want);
    MatrixScalingTranslation(want, Vector3(5, 5, 5), Vector3(100, 0, 0));
    DebugDrawExpectMatrix(world(DebugDraw::DrawArc(mLists, params, 1, 5, 0, 90)), want);
    DebugDrawExpectMatrix(world(DebugDraw::DrawSphere(mLists, params, 1, 5)), want);
    DebugDrawExpectMatrix(world(DebugDraw::DrawArrow(mLists, params, 5)), want);
    DebugDrawExpectMatrix(world(DebugDraw::DrawAxis(mLists, params, 5)), want);
    const DebugDrawLine line{};
    DebugDrawExpectMatrix(world(DebugDraw::DrawLines(mLists, params, &line, 1)), params.mWorld);
}

TEST_F(DebugDrawShapes, AnUnloadableEffectPushesAndPrintsNothing) {
    DebugDrawParams params;
    const DebugDrawLine line{};
    mLines.clear();
    EXPECT_EQ(DebugDraw::DrawBox(mLists, params, 1, {0, 0, 0}, {1, 1, 1}), nullptr);
    EXPECT_EQ(DebugDraw::DrawLines(mLists, params, &line, 1), nullptr);
    DebugDrawScreenParams screen;
    EXPECT_EQ(DebugDraw::DrawBillboard(mLists, screen, {0, 0}, {1, 1}), nullptr);
    EXPECT_EQ(mLists.CountInstances(RenderInstanceLists::kAllPasses), 0u);
    EXPECT_TRUE(mLines.empty());
    EXPECT_FALSE(DebugDraw::DrawFullscreenTexture(nullptr, Color(), false, false));
    EXPECT_TRUE(mDriver.calls.empty());
}

TEST_F(DebugDrawShapes, ArcHasThirtyTwoStepsAndTheEndInEitherAngleOrder) {
    PutSceneEffects();
    DebugDrawParams params;
    auto arc = [&](int32_t mode, float a, float b, int32_t count) {
        return DebugDrawFloats(DebugDrawVertexBytes(*DebugDraw::DrawArc(mLists, params, mode, 1, a, b), count));
    };
    const std::vector<float> forward = arc(1, 0, 90, 33);
    ASSERT_EQ(forward.size(), 33u * 3);
    EXPECT_EQ(arc(1, 90, 0, 33), forward);
    // (-sin a, 0, cos a): 0 degrees at +z, 90 at -x; the middle point is 45 degrees.
    EXPECT_NEAR(forward[0], 0.0f, 1e-6f);
    EXPECT_NEAR(forward[2], 1.0f, 1e-6f);
    EXPECT_NEAR(forward[16 * 3], -std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(forward[32 * 3], -1.0f, 1e-6f);
    EXPECT_NEAR(forward[32 * 3 + 2], 0.0f, 1e-6f);
    // Filled: the centre first, then the same rim.
    const std::vector<float> filled = arc(0, 0, 90, 34);
    ASSERT_EQ(filled.size(), 34u * 3);
    EXPECT_EQ(std::vector<float>(filled.begin(), filled.begin() + 3), std::vector<float>(3, 0.0f));
    EXPECT_EQ(std::vector<float>(filled.begin() + 3, filled.end()), forward);
    // Equal angles and angles where a step no longer moves the angle: every drawn point is
    // written, all on the circle.
    for (auto [a, b] : {std::pair{30.0f, 30.0f}, std::pair{1e9f, 1e9f + 64.0f}}) {
        const std::vector<float> points = arc(1, a, b, 33);
        ASSERT_EQ(points.size(), 33u * 3);
        for (int i = 0; i < 33; ++i)
            EXPECT_NEAR(points[size_t(i) * 3] * points[size_t(i) * 3] + points[size_t(i) * 3 + 2] * points[size_t(i) * 3 + 2],
                        1.0f, 1e-5f)
                << a << " " << i;
    }
}

TEST_F(DebugDrawShapes, ColoursPackClampedTruncatedAsRGBA) {
    struct {
        Color c;
        uint32_t packed;
    } const cases[] = {
        {{1, 0, 0, 1}, 0xFF0000FFu},
        {{0.5f, 0.999f, 2.0f, 0.0f}, 0x00FFFE7Fu},
        {{-1.0f, NAN, 0.25f, INFINITY}, 0xFF3F0000u},
    };
    for (const auto& c : cases) EXPECT_EQ(PackDebugDrawColor(c.c), c.packed) << std::hex << c.packed;
}

TEST_F(DebugDrawShapes, LinesAndTrianglesWriteColouredVerticesAndRefuseBadCounts) {
    PutSceneEffects();
    DebugDrawParams params;
    const DebugDrawLine lines[2] = {{{1, 2, 3}, {4, 5, 6}, {1, 0, 0, 1}, {0, 0, 1, 0.5f}},
                                    {{7, 8, 9}, {10, 11, 12}, {0, 1, 0, 1}, {-1, -1, -1, -1}}};
    RenderInstance* instance = DebugDraw::DrawLines(mLists, params, lines, 2);
    ASSERT_NE(instance, nullptr);
    const std::vector<uint8_t> bytes = DebugDrawVertexBytes(*instance, 4);
    ASSERT_EQ(bytes.size(), 64u);
    const float wantPos[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    const uint32_t wantColor[4] = {0xFF0000FFu, 0x7FFF0000u, 0xFF00FF00u, 0};
    for (int v = 0; v < 4; ++v) {
        float pos[3];
        uint32_t color;
        std::memcpy(pos, &bytes[size_t(v) * 16], 12);
        std::memcpy(&color, &bytes[size_t(v) * 16 + 12], 4);
        EXPECT_EQ(pos[0], wantPos[v][0]) << v;
        EXPECT_EQ(pos[2], wantPos[v][2]) << v;
        EXPECT_EQ(color, wantColor[v]) << v;
    }
    EXPECT_EQ(DebugDrawRangesOf(*instance), (std::vector<DebugDrawRange>{{2, 0, 2}}));

    const DebugDrawTriangle tri{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 1, 1}};
    instance = DebugDraw::DrawTriangles(mLists, params, &tri, 1);
    ASSERT_NE(instance, nullptr);
    const std::vector<uint8_t> t = DebugDrawVertexBytes(*instance, 3);
    ASSERT_EQ(t.size(), 48u);
    for (int v = 0; v < 3; ++v) {
        uint32_t color;
        std::memcpy(&color, &t[size_t(v) * 16 + 12], 4);
        EXPECT_EQ(color, 0xFFFF0000u) << v;
    }

    // Nothing for counts that are empty, negative or past one draw range (or that would
    // overflow the vertex request).
    mLists.Reset();
    for (int32_t count : {0, -1, 0x10000, 0x40000000, INT32_MAX}) {
        EXPECT_EQ(DebugDraw::DrawLines(mLists, params, lines, count), nullptr) << count;
        EXPECT_EQ(DebugDraw::DrawTriangles(mLists, params, &tri, count), nullptr) << count;
    }
    EXPECT_EQ(mLists.CountInstances(RenderInstanceLists::kAllPasses), 0u);
}

TEST_F(DebugDrawShapes, BillboardsUseATexturedEffectAndAPixelCamera) {
    PutSceneEffects();
    K3Texture texture;
    MakeFilled(texture, eSurface_ARGB8, 4, 4, 1);
    DebugDrawScreenParams params;
    params.mpTexture = &texture;
    params.mScreenWidth = 320;
    params.mScreenHeight = 200;
    RenderInstance* instance = DebugDraw::DrawBillboard(mLists, params, {0.5f, 0.25f}, {16, 8});
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->mpEffect->GetBinary(), Binary(3, 0));
    auto* textures = static_cast<const TextureParams*>(instance->mpParamBlocks[3]);
    ASSERT_NE(textures, nullptr);
    EXPECT_EQ(textures->mpDiffuseMap, &texture);
    auto* camera = static_cast<const CameraParams*>(instance->mpParamBlocks[0]);
    ASSERT_NE(camera->mpCamera, nullptr);
    Matrix4 want;
    MatrixOrthoOffCenter(want, 0, 320, 200, 0, 0, 1);
    DebugDrawExpectMatrix(camera->mpCamera->GetProjectionMatrix(), want);
    MatrixScalingTranslation(want, Vector3(16, 8, 1), Vector3(160, 50, 0));
    DebugDrawExpectMatrix(camera->mWorldMatrix, want);
    EXPECT_EQ(instance->mpVertexArray, BuiltInRenderResources::GetVertexArray(BuiltInRenderResources::eVA_ScreenQuad));
    EXPECT_EQ(DebugDrawRangesOf(*instance), (std::vector<DebugDrawRange>{{6, 0, 2}}));
}

// ---- text

// A font of hand-made glyphs: 'A' and 'B' 8 x 10 pixels, a space and a zero-width glyph
// that advance only; code 0's glyph for the rest, unless cleared.
class DebugDrawHandFont final : public DebugDrawFont {
public:
    float GetLineHeight() const override { return 12.0f; }
    K3Texture* GetFirstTexturePage() const override { return page; }
    const DebugDrawGlyph* GetGlyph(int32_t code) const override {
        auto it = glyphs.find(code);
        if (it != glyphs.end()) return &it->second;
        it = glyphs.find(0);
        return it == glyphs.end() ? nullptr : &it->second;
    }
    K3Texture* page = nullptr;
    std::map<int32_t, DebugDrawGlyph> glyphs = {
        {'A', {0.0f, 0.5f, 0.0f, 0.25f, 8, 10, 1, 2, 9}},
        {'B', {0.5f, 1.0f, 0.25f, 0.5f, 8, 10, 0, 0, 9}},
        {' ', {0.0f, 0.1f, 0.0f, 0.1f, 5, 10, 0, 0, 4}},
        {'z', {0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0, 3}},
        {0, {0.0f, 0.25f, 0.5f, 0.75f, 6, 6, 0, 0, 7}},
    };
};

DebugDrawHandFont* gDebugDrawHandFont = nullptr;
DebugDrawFont* DebugDrawHandFontSource() { return gDebugDrawHandFont; }

class DebugDrawText : public DebugDrawFixture {
protected:
    void SetUp() override {
        DebugDrawFixture::SetUp();
        PutSceneEffects();
        gDebugDrawHandFont = &mFont;
        SetDebugDrawFontSource(&DebugDrawHandFontSource);
        mParams.mScreenWidth = 160;
        mParams.mScreenHeight = 90;
    }
    void TearDown() override {
        gDebugDrawHandFont = nullptr;
        DebugDrawFixture::TearDown();
    }
    RenderInstance* Draw(const std::string& text) {
        return DebugDraw::DrawString(mLists, mParams, {0, 0}, text.data(), int32_t(text.size()));
    }
    DebugDrawHandFont mFont;
    DebugDrawScreenParams mParams;
};

TEST_F(DebugDrawText, GlyphQuadsFollowThePenAndNewLines) {
    K3Texture page;
    MakeFilled(page, eSurface_ARGB8, 4, 4, 1);
    mFont.page = &page;
    RenderInstance* instance = Draw("A\nB");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(static_cast<const TextureParams*>(instance->mpParamBlocks[3])->mpDiffuseMap, &page);
    EXPECT_EQ(instance->mpVertexArray->GetIndexBuffer(),
              BuiltInRenderResources::GetIndexBuffer(BuiltInRenderResources::eIB_Quads));
    const std::vector<float> v = DebugDrawFloats(DebugDrawVertexBytes(*instance, 8));
    ASSERT_EQ(v.size(), 32u);
    const std::vector<float> want = {
        // A at the pen (0, 0) plus its offset (1, 2).
        1, 2, 0.0f, 0.0f, 1, 12, 0.0f, 0.25f, 9, 12, 0.5f, 0.25f, 9, 2, 0.5f, 0.0f,
        // B at x 0, one line (12) lower.
        0, 12, 0.5f, 0.25f, 0, 22, 0.5f, 0.5f, 8, 22, 1.0f, 0.5f, 8, 12, 1.0f, 0.25f};
    EXPECT_EQ(v, want);
    EXPECT_EQ(instance->mMinVertex, 0);
    EXPECT_EQ(instance->mMaxVertex, 8);
    EXPECT_EQ(DebugDrawRangesOf(*instance), (std::vector<DebugDrawRange>{{4, 0, 4}}));
}

TEST_F(DebugDrawText, SpacesEmptyAndMissingGlyphsDrawNoQuad) {
    // Space and 'z' advance only (4 + 3); '~' takes code 0's glyph (a quad, advance 7).
    RenderInstance* instance = Draw(" z~A");
    ASSERT_NE(instance, nullptr);
    const std::vector<float> v = DebugDrawFloats(DebugDrawVertexBytes(*instance, 8));
    ASSERT_EQ(v.size(), 32u);
    EXPECT_EQ(v[0], 7.0f);       // code 0's glyph after 4 + 3
    EXPECT_EQ(v[16], 14.0f + 1); // A after 7 more, its offset 1
    EXPECT_EQ(instance->mMaxVertex, 8);
    EXPECT_EQ(DebugDrawRangesOf(*instance), (std::vector<DebugDrawRange>{{4, 0, 4}}));

    // Without code 0's glyph an unknown byte is skipped: no quad, no advance.
    mFont.glyphs.erase(0);
    instance = Draw("~A");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(DebugDrawFloats(DebugDrawVertexBytes(*instance, 1))[0], 1.0f);
    EXPECT_EQ(DebugDrawRangesOf(*instance), (std::vector<DebugDrawRange>{{4, 0, 2}}));

    // Bytes above 127 are looked up as negative codes.
    mFont.glyphs[-23] = mFont.glyphs['A'];
    instance = Draw("\xe9");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(DebugDrawRangesOf(*instance), (std::vector<DebugDrawRange>{{4, 0, 2}}));
}

TEST_F(DebugDrawText, LongTextIsCutAtTheQuadBufferAndFormattedTextAtItsBuffer) {
    RenderInstance* instance = Draw(std::string(100000, 'A'));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(DebugDrawRangesOf(*instance), (std::vector<DebugDrawRange>{{4, 0, 2 * 16384}}));
    EXPECT_EQ(instance->mMaxVertex, 0xFFFF);
    const std::vector<float> v = DebugDrawFloats(DebugDrawVertexBytes(*instance, 4 * 16384));
    ASSERT_EQ(v.size(), size_t(16 * 16384));
    EXPECT_EQ(v[size_t(16) * 16383], 1.0f + 9 * 16383); // the last quad is the 16,384th glyph

    const std::string big(5000, 'B');
    instance = DebugDraw::DrawStringFormatted(mLists, mParams, {0, 0}, "%s", big.c_str());
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(DebugDrawRangesOf(*instance), (std::vector<DebugDrawRange>{{4, 0, 2 * 2047}}));
    instance = DebugDraw::DrawStringFormatted(mLists, mParams, {0, 0}, "A%dB", 7);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(DebugDrawRangesOf(*instance), (std::vector<DebugDrawRange>{{4, 0, 6}}));
}

TEST_F(DebugDrawText, NothingWithoutAFontAndThePositionIsAFractionOfTheScreen) {
    RenderInstance* instance = DebugDraw::DrawString(mLists, mParams, {0.5f, 0.5f}, "A", 1);
    ASSERT_NE(instance, nullptr);
    Matrix4 want;
    MatrixTranslation(want, Vector3(80, 45, 0));
    DebugDrawExpectMatrix(static_cast<const CameraParams*>(instance->mpParamBlocks[0])->mWorldMatrix, want);
    mLists.Reset();
    SetDebugDrawFontSource(nullptr);
    EXPECT_EQ(Draw("A"), nullptr);
    EXPECT_EQ(mLists.CountInstances(RenderInstanceLists::kAllPasses), 0u);
}

// ---- full screen

int32_t gDebugDrawRenderWidth = 0, gDebugDrawRenderHeight = 0;

class DebugDrawFullscreen : public DebugDrawFixture {
protected:
    void SetUpHost(int32_t w, int32_t h) {
        gDebugDrawRenderWidth = w, gDebugDrawRenderHeight = h;
        CameraHost host;
        host.getRenderSize = [](int32_t& width, int32_t& height) {
            width = gDebugDrawRenderWidth, height = gDebugDrawRenderHeight;
        };
        SetCameraHost(&host);
    }
};

TEST_F(DebugDrawFullscreen, TextureKeepsA16By9ShapeAndFlips) {
    PutEffect(3, 0);
    K3Texture texture;
    MakeFilled(texture, eSurface_ARGB8, 4, 4, 1);
    struct {
        int32_t w, h;
        bool keep, flip;
        float left, right;
    } const cases[] = {
        {800, 600, true, false, 0.125f, 0.875f},
        {1800, 900, true, false, -0.0625f, 1.0625f}, // 2:1: a bar of 1/18 of the width each side
        {800, 600, false, false, 0.0f, 1.0f},
        {800, 600, true, true, 0.125f, 0.875f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.flip ? " flip" : ""));
        SetUpHost(c.w, c.h);
        mDriver = DebugDrawRecordingDriver();
        ASSERT_TRUE(DebugDraw::DrawFullscreenTexture(&texture, Color(1, 0, 0, 1), c.keep, c.flip));
        EXPECT_EQ(mDriver.calls, (std::vector<std::string>{"Begin 0", "Draw", "End", "Forget", "Begin 1", "Draw",
                                                            "End", "Forget", "Unbind"}));
        Matrix4 want;
        MatrixOrthoOffCenter(want, c.left, c.right, c.flip ? 0.0f : 1.0f, c.flip ? 1.0f : 0.0f, 0, 1);
        ASSERT_EQ(mDriver.projections.size(), 2u);
        DebugDrawExpectMatrix(mDriver.projections[0], want);
        const RenderInstance& drawn = mDriver.drawn[0];
        EXPECT_EQ(drawn.mSortKey, 0u);
        EXPECT_EQ(drawn.mpVertexArray, BuiltInRenderResources::GetVertexArray(BuiltInRenderResources::eVA_ScreenQuad));
        EXPECT_EQ(DebugDrawRangesOf(drawn), (std::vector<DebugDrawRange>{{6, 0, 2}}));
        K3RenderStateBlock state = K3RenderStateBlock::GetDefault();
        state.SetBlendMode(eBlendMode_Normal);
        for (auto [field, value] : {std::pair{eRenderState_CullMode, 0}, {eRenderState_ZEnable, 0},
                                    {eRenderState_ZWriteEnable, 0}, {eRenderState_ZFunc, 3}})
            state.SetField(field, uint32_t(value));
        EXPECT_EQ(drawn.mRenderState, state);
        EXPECT_EQ(mDriver.drawnEffect->GetBinary(), Binary(3, 0));
    }
    // On the 2:1 screen the texture's unit square spans 1/18 .. 17/18 of the width.
    SetUpHost(1800, 900);
    mDriver = DebugDrawRecordingDriver();
    ASSERT_TRUE(DebugDraw::DrawFullscreenTexture(&texture, Color(), true, false));
    const Vector3 l = TransformPoint(mDriver.projections[0], Vector3(0, 0, 0));
    EXPECT_NEAR((l.x + 1.0f) * 0.5f, 1.0f / 18.0f, 1e-5f);
}

TEST_F(DebugDrawFullscreen, TexturesAskForTheirMissingMipsBeforeTheyAreDrawn) {
    PutSceneEffects();
    SetUpHost(800, 600);
    // A billboard asks for the levels not loaded yet.
    K3Texture partial;
    MakeFilled(partial, eSurface_ARGB8, 64, 64, 7);
    partial.mNumMipLevelsLoaded = partial.mNumMipLevelsRequested = partial.mNumMipLevelsRequired = 1;
    DebugDrawScreenParams params;
    params.mpTexture = &partial;
    params.mScreenWidth = 160;
    params.mScreenHeight = 90;
    ASSERT_NE(DebugDraw::DrawBillboard(mLists, params, {0, 0}, {8, 8}), nullptr);
    EXPECT_EQ(partial.mNumMipLevelsRequested, partial.GetQualityLimitedMipCount());
    EXPECT_EQ(partial.mNumMipLevelsRequired, partial.GetQualityLimitedMipCount());

    // The full-screen texture waits for all of its levels before its first pass draws.
    K3Texture streamed;
    ASSERT_EQ(ReadTexture(streamed, StoredTexture(eSurface_ARGB8, 256, 256, 0)), eMetaOp_Succeed);
    ASSERT_LT(streamed.mNumMipLevelsLoaded, 9u);
    mDriver.watched = &streamed;
    ASSERT_TRUE(DebugDraw::DrawFullscreenTexture(&streamed, Color(), false, false));
    EXPECT_EQ(mDriver.loadedAtDraw, (std::vector<uint32_t>{9u, 9u}));
    EXPECT_FALSE(streamed.HasDataStream());
}

TEST_F(DebugDrawFullscreen, EffectPassRunsEveryOrOnePassWithBlocksItMakes) {
    PutEffect(16, 0);
    Handle<K3EffectBinary> effect = GetEffectBinaryHandle(16, 0);
    mDriver.passCount = 3;
    ASSERT_TRUE(DebugDraw::DrawFullscreenEffect(effect, nullptr, -1, nullptr));
    EXPECT_EQ(mDriver.calls, (std::vector<std::string>{"Begin 0", "Draw", "End", "Forget", "Begin 1", "Draw", "End",
                                                        "Forget", "Begin 2", "Draw", "End", "Forget", "Unbind"}));
    const RenderInstance& drawn = mDriver.drawn[0];
    EXPECT_NE(drawn.mpParamBlocks[6], nullptr);
    EXPECT_NE(drawn.mpParamBlocks[0], nullptr);
    DebugDrawExpectMatrix(mDriver.projections[0], Matrix4());
    EXPECT_EQ(drawn.mpVertexArray, BuiltInRenderResources::GetVertexArray(BuiltInRenderResources::eVA_ClipQuad));
    EXPECT_EQ(DebugDrawRangesOf(drawn), (std::vector<DebugDrawRange>{{6, 0, 2}}));

    // One pass; the template's blocks are kept, its culling turned off; a given camera is used.
    Camera camera;
    Matrix4 projection;
    MatrixScaling(projection, 2.0f);
    camera.SetFixedProjection(projection);
    ScreenParams screen;
    screen.UpdateHash();
    RenderInstance templ;
    templ.mSortKey = 77;
    templ.mpParamBlocks[6] = &screen;
    templ.mRenderState.SetField(eRenderState_CullMode, 2);
    mDriver = DebugDrawRecordingDriver();
    mDriver.passCount = 3;
    ASSERT_TRUE(DebugDraw::DrawFullscreenEffect(effect, &camera, 1, &templ));
    EXPECT_EQ(mDriver.calls, (std::vector<std::string>{"Begin 1", "Draw", "End", "Forget", "Unbind"}));
    EXPECT_EQ(mDriver.drawn[0].mpParamBlocks[6], &screen);
    EXPECT_EQ(mDriver.drawn[0].mSortKey, 77u);
    EXPECT_EQ(mDriver.drawn[0].mRenderState.GetField(eRenderState_CullMode), 0u);
    DebugDrawExpectMatrix(mDriver.projections[0], projection);

    // An effect that does not load draws nothing.
    mDriver = DebugDrawRecordingDriver();
    EXPECT_FALSE(DebugDraw::DrawFullscreenEffect(GetEffectBinaryHandle(17, 0), nullptr, -1, nullptr));
    EXPECT_FALSE(DebugDraw::DrawFullscreenEffect(Handle<K3EffectBinary>(), nullptr, -1, nullptr));
    EXPECT_TRUE(mDriver.calls.empty());
}

} // namespace
