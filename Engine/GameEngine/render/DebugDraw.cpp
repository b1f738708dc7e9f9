#include "render/DebugDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "renderdevice/BlendMode.h"
#include "renderdevice/BuiltInRenderResources.h"
#include "render/CameraParameters.h"
#include "renderdevice/DynamicDrawData.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3EffectBinary.h"
#include "renderdevice/K3Texture.h"
#include "render/ParamBlocks.h"
#include "renderdevice/RenderFrameHeap.h"
#include "renderdevice/RenderInstance.h"
#include "renderdevice/RenderInstanceLists.h"
#include "render/ScreenParameters.h"
#include "resource/HandleObjectInfo.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"

namespace {

constexpr int32_t kDebugDrawSimpleEffect = 2;
constexpr int32_t kDebugDrawTexturedEffect = 3;

// Device primitive types.
constexpr uint16_t kDebugDrawLineList = 2;
constexpr uint16_t kDebugDrawLineStrip = 3;
constexpr uint16_t kDebugDrawTriangleList = 4;
constexpr uint16_t kDebugDrawTriangleFan = 6;

constexpr int32_t kDebugDrawArcSteps = 32;

DebugDrawFontSource gDebugDrawFontSource = nullptr;

// The binary's record loaded, without a word when it is missing or does not load.
K3EffectBinary* DebugDrawLoadBinary(const Handle<K3EffectBinary>& handle) {
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    if (!info) return nullptr;
    if (!info->GetObject() && (!info->ResourceExists() || !info->Load())) return nullptr;
    return handle.GetObject();
}

// What every queued shape shares up to its geometry; null (nothing pushed) when the effect
// does not load or the frame heap is out of memory.
struct DebugDrawShape {
    RenderInstance* instance = nullptr;
    K3EffectBinary* binary = nullptr;
};

DebugDrawShape DebugDrawBegin(int32_t type, uint32_t features, uint64_t sortKey, const K3RenderStateBlock& state,
                              const Matrix4& world, Camera* camera, const float* clipPlane, const Color& color,
                              K3Texture* texture) {
    DebugDrawShape shape;
    Handle<K3EffectBinary> handle = GetEffectBinaryHandle(type, features);
    K3EffectBinary* binary = DebugDrawLoadBinary(handle);
    if (!binary) return shape;
    LinearHeap& heap = GetRenderFrameHeap();
    RenderInstance* instance = NewRenderInstance();
    auto* cameraBlock = heap.New<CameraParams>();
    auto* shading = heap.New<ShadingParams>();
    TextureParams* textures = type == kDebugDrawTexturedEffect ? heap.New<TextureParams>() : nullptr;
    if (!instance || !cameraBlock || !shading || (type == kDebugDrawTexturedEffect && !textures)) {
        NoteRenderFrameHeapFailure();
        return shape;
    }
    instance->mSortKey = sortKey;
    instance->mRenderState = state;
    cameraBlock->mWorldMatrix = world;
    cameraBlock->mpCamera = camera;
    if (clipPlane) std::copy(clipPlane, clipPlane + 4, cameraBlock->mClipPlane);
    cameraBlock->UpdateVariance();
    instance->mpParamBlocks[0] = cameraBlock;
    shading->Reset(color);
    shading->UpdateHash();
    instance->mpParamBlocks[4] = shading;
    if (textures) {
        textures->SetDiffuseMap(texture);
        textures->UpdateHash();
        instance->mpParamBlocks[3] = textures;
    }
    instance->mpEffect = binary->GetEffect(instance->GatherParamBlocks());
    if (!instance->mpEffect) return shape;
    shape.instance = instance;
    shape.binary = binary;
    return shape;
}

RenderInstance* DebugDrawBegin3D(const DebugDrawParams& params, uint32_t extraFeatures, const Matrix4& world) {
    return DebugDrawBegin(kDebugDrawSimpleEffect, params.mFeatures | extraFeatures, params.mSortKey,
                          params.mRenderState, world, params.mpCamera, params.mClipPlane, params.mColor, nullptr)
        .instance;
}

// A camera of the frame heap whose projection maps pixels of the screen, y downwards.
Camera* DebugDrawScreenCamera(int32_t width, int32_t height) {
    auto* camera = GetRenderFrameHeap().New<Camera>();
    if (!camera) {
        NoteRenderFrameHeapFailure();
        return nullptr;
    }
    Matrix4 projection;
    MatrixOrthoOffCenter(projection, 0.0f, float(width), float(height), 0.0f, 0.0f, 1.0f);
    camera->SetFixedProjection(projection);
    return camera;
}

RenderInstance* DebugDrawBeginScreen(const DebugDrawScreenParams& params, const Matrix4& world) {
    Camera* camera = DebugDrawScreenCamera(params.mScreenWidth, params.mScreenHeight);
    if (!camera) return nullptr;
    return DebugDrawBegin(kDebugDrawTexturedEffect, params.mFeatures, params.mSortKey, params.mRenderState, world,
                          camera, nullptr, params.mColor, params.mpTexture)
        .instance;
}

RenderInstance* DebugDrawPush(RenderInstanceLists& lists, int32_t listIndex, RenderInstance* instance) {
    if (instance) lists.Push(listIndex, instance);
    return instance;
}

Matrix4 DebugDrawScaled(float scale, const Matrix4& world) {
    Matrix4 m;
    MatrixScaling(m, scale);
    return m * world;
}

K3VertexArray* DebugDrawBuiltIn(int32_t index) { return BuiltInRenderResources::GetVertexArray(index); }

uint8_t DebugDrawChannel(float c) {
    if (!(c > 0.0f)) return 0; // negative and NaN
    return uint8_t(std::min(c, 1.0f) * 255.0f);
}

// Format 4: position, then colour bytes.
uint8_t* DebugDrawWriteColoredVertex(uint8_t* out, const Vector3& p, uint32_t color) {
    const float xyz[3] = {p.x, p.y, p.z};
    std::memcpy(out, xyz, sizeof xyz);
    std::memcpy(out + 12, &color, 4);
    return out + 16;
}

} // namespace

K3RenderStateBlock DebugDrawDefaultRenderState() {
    K3RenderStateBlock block = K3RenderStateBlock::GetDefault();
    block.SetBlendMode(eBlendMode_Alpha);
    block.SetField(eRenderState_CullMode, 0);
    return block;
}

void SetDebugDrawFontSource(DebugDrawFontSource source) { gDebugDrawFontSource = source; }

DebugDrawFont* GetDebugDrawDefaultFont() { return gDebugDrawFontSource ? gDebugDrawFontSource() : nullptr; }

uint32_t PackDebugDrawColor(const Color& c) {
    return uint32_t(DebugDrawChannel(c.r)) | uint32_t(DebugDrawChannel(c.g)) << 8 |
           uint32_t(DebugDrawChannel(c.b)) << 16 | uint32_t(DebugDrawChannel(c.a)) << 24;
}

namespace DebugDraw {

RenderInstance* DrawBox(RenderInstanceLists& lists, const DebugDrawParams& params, int32_t mode, const Vector3& min,
                        const Vector3& max) {
    Matrix4 local;
    MatrixScalingTranslation(local, (max - min) * 0.5f, (min + max) * 0.5f);
    RenderInstance* instance = DebugDrawBegin3D(params, 0, local * params.mWorld);
    if (!instance) return nullptr;
    if (mode == 1) {
        instance->mpVertexArray = DebugDrawBuiltIn(BuiltInRenderResources::eVA_BoxLines);
        instance->SetVertexRange(0, 15);
        for (uint16_t start : {0, 4, 8, 12}) instance->AddDrawRange(kDebugDrawLineStrip, start, 3);
    } else if (mode == 0) {
        instance->mpVertexArray = DebugDrawBuiltIn(BuiltInRenderResources::eVA_BoxSolid);
        instance->SetVertexRange(0, 35);
        instance->AddDrawRange(kDebugDrawTriangleList, 0, 12);
    }
    return DebugDrawPush(lists, params.mListIndex, instance);
}

RenderInstance* DrawArc(RenderInstanceLists& lists, const DebugDrawParams& params, int32_t mode, float radius,
                        float startAngle, float endAngle) {
    RenderInstance* instance = DebugDrawBegin3D(params, 0, DebugDrawScaled(radius, params.mWorld));
    if (!instance) return nullptr;
    if (startAngle > endAngle) std::swap(startAngle, endAngle);
    const float step = (endAngle - startAngle) * 0.03125f;
    DynamicDrawData* record = nullptr;
    auto* out = static_cast<Vector3*>(DynamicDrawData::Begin(record, DynamicDrawData::eFormatPosition3,
                                                             kDebugDrawArcSteps + 2, DynamicDrawData::ePrimitivePlain));
    if (!out) return nullptr;
    // The 32 stepped points are counted, not looped on the angle: at large angles a += step
    // stops changing a, and equal angles would leave the strip short.
    auto point = [](float degrees) {
        const float radians = degrees * 0.017453292f;
        return Vector3(-std::sin(radians), 0.0f, std::cos(radians));
    };
    int32_t n = 0;
    if (mode == 0) out[n++] = Vector3(0.0f, 0.0f, 0.0f);
    for (int32_t i = 0; i < kDebugDrawArcSteps; ++i) out[n++] = point(startAngle + step * float(i));
    out[n++] = point(endAngle);
    instance->mpVertexArray = DynamicDrawData::End(record);
    if (mode == 0) instance->AddDrawRange(kDebugDrawTriangleFan, 0, kDebugDrawArcSteps);
    else if (mode == 1) instance->AddDrawRange(kDebugDrawLineStrip, 0, kDebugDrawArcSteps);
    return DebugDrawPush(lists, params.mListIndex, instance);
}

RenderInstance* DrawSphere(RenderInstanceLists& lists, const DebugDrawParams& params, int32_t mode, float radius) {
    RenderInstance* instance = DebugDrawBegin3D(params, 0, DebugDrawScaled(radius, params.mWorld));
    if (!instance) return nullptr;
    if (mode == 1) {
        instance->mpVertexArray = DebugDrawBuiltIn(BuiltInRenderResources::eVA_SphereLines);
        instance->AddDrawRange(kDebugDrawLineList, 0, 400);
    }
    return DebugDrawPush(lists, params.mListIndex, instance);
}

RenderInstance* DrawArrow(RenderInstanceLists& lists, const DebugDrawParams& params, float length) {
    RenderInstance* instance = DebugDrawBegin3D(params, 0, DebugDrawScaled(length, params.mWorld));
    if (!instance) return nullptr;
    instance->mpVertexArray = DebugDrawBuiltIn(BuiltInRenderResources::eVA_Arrow);
    instance->AddDrawRange(kDebugDrawTriangleList, 2, 4); // the head
    instance->AddDrawRange(kDebugDrawLineStrip, 0, 1);    // the shaft, drawn first
    return DebugDrawPush(lists, params.mListIndex, instance);
}

RenderInstance* DrawAxis(RenderInstanceLists& lists, const DebugDrawParams& params, float size) {
    RenderInstance* instance =
        DebugDrawBegin3D(params, eEffectFeature_VertexColor, DebugDrawScaled(size, params.mWorld));
    if (!instance) return nullptr;
    instance->mpVertexArray = DebugDrawBuiltIn(BuiltInRenderResources::eVA_Axis);
    instance->AddDrawRange(kDebugDrawLineList, 0, 3);
    return DebugDrawPush(lists, params.mListIndex, instance);
}

RenderInstance* DrawLines(RenderInstanceLists& lists, const DebugDrawParams& params, const DebugDrawLine* lines,
                          int32_t count) {
    if (count <= 0 || count > kMaxPrimitives || !lines) return nullptr;
    RenderInstance* instance = DebugDrawBegin3D(params, eEffectFeature_VertexColor, params.mWorld);
    if (!instance) return nullptr;
    DynamicDrawData* record = nullptr;
    auto* out = static_cast<uint8_t*>(DynamicDrawData::Begin(record, DynamicDrawData::eFormatPosition3Color,
                                                             2 * count, DynamicDrawData::ePrimitivePlain));
    if (!out) return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        out = DebugDrawWriteColoredVertex(out, lines[i].mStart, PackDebugDrawColor(lines[i].mStartColor));
        out = DebugDrawWriteColoredVertex(out, lines[i].mEnd, PackDebugDrawColor(lines[i].mEndColor));
    }
    instance->mpVertexArray = DynamicDrawData::End(record);
    instance->AddDrawRange(kDebugDrawLineList, 0, uint16_t(count));
    return DebugDrawPush(lists, params.mListIndex, instance);
}

RenderInstance* DrawTriangles(RenderInstanceLists& lists, const DebugDrawParams& params,
                              const DebugDrawTriangle* triangles, int32_t count) {
    if (count <= 0 || count > kMaxPrimitives || !triangles) return nullptr;
    RenderInstance* instance = DebugDrawBegin3D(params, eEffectFeature_VertexColor, params.mWorld);
    if (!instance) return nullptr;
    DynamicDrawData* record = nullptr;
    auto* out = static_cast<uint8_t*>(DynamicDrawData::Begin(record, DynamicDrawData::eFormatPosition3Color,
                                                             3 * count, DynamicDrawData::ePrimitivePlain));
    if (!out) return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t color = PackDebugDrawColor(triangles[i].mColor);
        for (const Vector3& corner : triangles[i].mCorners) out = DebugDrawWriteColoredVertex(out, corner, color);
    }
    instance->mpVertexArray = DynamicDrawData::End(record);
    instance->AddDrawRange(kDebugDrawTriangleList, 0, uint16_t(count));
    return DebugDrawPush(lists, params.mListIndex, instance);
}

RenderInstance* DrawBillboard(RenderInstanceLists& lists, const DebugDrawScreenParams& params,
                              const Vector2& position, const Vector2& size) {
    if (params.mpTexture) params.mpTexture->EnsureMipsRequested();
    Matrix4 world;
    MatrixScalingTranslation(world, Vector3(size.x, size.y, 1.0f),
                             Vector3(float(params.mScreenWidth) * position.x,
                                     float(params.mScreenHeight) * position.y, 0.0f));
    RenderInstance* instance = DebugDrawBeginScreen(params, world);
    if (!instance) return nullptr;
    instance->mpVertexArray = DebugDrawBuiltIn(BuiltInRenderResources::eVA_ScreenQuad);
    instance->AddDrawRange(kDebugDrawTriangleFan, 0, 2);
    return DebugDrawPush(lists, params.mListIndex, instance);
}

RenderInstance* DrawString(RenderInstanceLists& lists, const DebugDrawScreenParams& params, const Vector2& position,
                           const char* text, int32_t length) {
    DebugDrawFont* font = GetDebugDrawDefaultFont();
    if (!font || !text || length <= 0) return nullptr;
    DebugDrawScreenParams fontParams = params;
    fontParams.mpTexture = font->GetFirstTexturePage();
    Matrix4 world;
    MatrixTranslation(world, Vector3(float(params.mScreenWidth) * position.x,
                                     float(params.mScreenHeight) * position.y, 0.0f));
    RenderInstance* instance = DebugDrawBeginScreen(fontParams, world);
    if (!instance) return nullptr;
    // The shared quad index buffer holds no more quads.
    const int32_t maxQuads = std::min(length, kMaxStringQuads);
    DynamicDrawData* record = nullptr;
    auto* out = static_cast<float*>(DynamicDrawData::Begin(record, DynamicDrawData::eFormatPosition2UV2, 4 * maxQuads,
                                                           DynamicDrawData::ePrimitiveQuads));
    if (!out) return nullptr;
    const float lineHeight = font->GetLineHeight();
    float px = 0.0f, py = 0.0f;
    int32_t quads = 0;
    for (int32_t i = 0; i < length && quads < maxQuads; ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            px = 0.0f;
            py += lineHeight;
            continue;
        }
        const DebugDrawGlyph* glyph = font->GetGlyph(int32_t(static_cast<signed char>(c)));
        if (!glyph) continue; // neither its glyph nor code 0's: no quad, no advance
        if (glyph->mWidth > 0.0f && c != ' ') {
            const float x0 = px + glyph->mXOffset, y0 = py + glyph->mYOffset;
            const float x1 = x0 + glyph->mWidth, y1 = y0 + glyph->mHeight;
            const float quad[16] = {x0, y0, glyph->mLeft,  glyph->mTop,    x0, y1, glyph->mLeft,  glyph->mBottom,
                                    x1, y1, glyph->mRight, glyph->mBottom, x1, y0, glyph->mRight, glyph->mTop};
            std::memcpy(out, quad, sizeof quad);
            out += 16;
            ++quads;
        }
        px += glyph->mXAdvance;
    }
    instance->mpVertexArray = DynamicDrawData::End(record);
    instance->SetVertexRange(0, uint16_t(std::min(4 * quads, 0xFFFF)));
    if (quads > 0) instance->AddDrawRange(kDebugDrawTriangleList, 0, uint16_t(2 * quads));
    return DebugDrawPush(lists, params.mListIndex, instance);
}

RenderInstance* DrawStringFormatted(RenderInstanceLists& lists, const DebugDrawScreenParams& params,
                                    const Vector2& position, const char* format, ...) {
    if (!format) return nullptr;
    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (written < 0) return nullptr;
    // Text past the buffer is cut.
    const int32_t length = std::min(written, kFormatBufferSize - 1);
    return DrawString(lists, params, position, buffer, length);
}

} // namespace DebugDraw

namespace {

// Runs every pass of effect (or only pass) over instance; each pass applies every group
// anew.
void DebugDrawRunPasses(K3Effect& effect, const RenderInstance& instance, int32_t onlyPass) {
    RenderEffectDriver& driver = GetRenderEffectDriver();
    const int32_t passes = driver.GetPassCount(effect);
    for (int32_t pass = 0; pass < passes; ++pass) {
        if (onlyPass >= 0 && pass != onlyPass) continue;
        driver.BeginPass(effect, pass);
        driver.Draw(effect, instance);
        driver.EndPass(effect);
        driver.ForgetAppliedGroups();
    }
    driver.UnbindAll(effect);
}


// A full-screen draw's instance: the template's blocks, else a screen block and a camera
// block (camera, or an identity one) of its own, and the effect for their variance.
struct DebugDrawFullscreenSetup {
    RenderInstance instance;
    ScreenParams screen;
    Camera identityCamera;
    CameraParams cameraBlock;

    bool Prepare(const Handle<K3EffectBinary>& effectBinary, Camera* camera, const RenderInstance* templ) {
        HandleObjectInfo* info = effectBinary.GetHandleObjectInfo();
        if (!info) return false;
        info->StampLastUse();
        info->StampRendered();
        if (templ) instance = *templ;
        instance.mpNext = nullptr;
        constexpr int32_t kScreenGroup = 6;
        if (!instance.mpParamBlocks[kScreenGroup]) {
            screen.UpdateHash();
            instance.mpParamBlocks[kScreenGroup] = &screen;
        }
        if (!instance.mpParamBlocks[0]) {
            if (!camera) {
                identityCamera.SetFixedProjection(Matrix4());
                camera = &identityCamera;
            }
            cameraBlock.mpCamera = camera;
            cameraBlock.UpdateVariance();
            instance.mpParamBlocks[0] = &cameraBlock;
        }
        const uint32_t variance = instance.GatherParamBlocks();
        K3EffectBinary* binary = DebugDrawLoadBinary(effectBinary);
        K3Effect* effect = binary ? binary->GetEffect(variance) : nullptr;
        if (!effect) return false;
        instance.mpEffect = effect;
        instance.mRenderState.SetField(eRenderState_CullMode, 0);
        instance.mpVertexArray = DebugDrawBuiltIn(BuiltInRenderResources::eVA_ClipQuad);
        // One range for every full-screen draw, so a copy of the instance stays readable.
        static RenderDrawRange range{0, 2, kDebugDrawTriangleFan, nullptr};
        instance.mpDrawRanges = &range;
        return true;
    }
    DebugDrawFullscreenSetup() = default;
    DebugDrawFullscreenSetup(const DebugDrawFullscreenSetup&) = delete;
    DebugDrawFullscreenSetup& operator=(const DebugDrawFullscreenSetup&) = delete;
};

} // namespace

namespace DebugDraw {

bool DrawFullscreenTexture(K3Texture* texture, const Color& color, bool keepAspect, bool flip) {
    Handle<K3EffectBinary> handle = GetEffectBinaryHandle(kDebugDrawTexturedEffect, 0);
    K3EffectBinary* binary = DebugDrawLoadBinary(handle);
    if (!binary) return false;
    float extent = 1.0f;
    if (keepAspect) {
        int32_t width = 0, height = 0;
        CameraHostRenderSize(width, height);
        if (width > 0 && height > 0) extent = (float(width) / float(height)) / 1.7777778f;
    }
    const float left = (1.0f - extent) * 0.5f, right = left + extent;
    const float bottom = flip ? 0.0f : 1.0f, top = flip ? 1.0f : 0.0f;
    Camera camera;
    Matrix4 projection;
    MatrixOrthoOffCenter(projection, left, right, bottom, top, 0.0f, 1.0f);
    camera.SetFixedProjection(projection);

    TextureParams textures;
    textures.SetDiffuseMap(texture);
    textures.UpdateHash();
    CameraParams cameraBlock;
    cameraBlock.mpCamera = &camera;
    cameraBlock.UpdateVariance();
    ShadingParams shading;
    shading.Reset(color);
    shading.UpdateHash();

    RenderInstance instance;
    instance.mpParamBlocks[0] = &cameraBlock;
    instance.mpParamBlocks[3] = &textures;
    instance.mpParamBlocks[4] = &shading;
    instance.mRenderState.SetBlendMode(eBlendMode_Normal);
    instance.mRenderState.SetField(eRenderState_CullMode, 0);
    instance.mRenderState.SetField(eRenderState_ZEnable, 0);
    instance.mRenderState.SetField(eRenderState_ZWriteEnable, 0);
    instance.mRenderState.SetField(eRenderState_ZFunc, 3); // less or equal
    instance.mpVertexArray = DebugDrawBuiltIn(BuiltInRenderResources::eVA_ScreenQuad);
    RenderDrawRange range{0, 2, kDebugDrawTriangleFan, nullptr};
    instance.mpDrawRanges = &range;

    if (texture) texture->LoadAllMips();
    K3Effect* effect = binary->GetEffect(instance.GatherParamBlocks());
    if (!effect) return false;
    instance.mpEffect = effect;
    DebugDrawRunPasses(*effect, instance, -1);
    return true;
}

bool DrawFullscreenEffect(const Handle<K3EffectBinary>& effectBinary, Camera* camera, int32_t pass,
                          const RenderInstance* templ) {
    DebugDrawFullscreenSetup full;
    if (!full.Prepare(effectBinary, camera, templ)) return false;
    DebugDrawRunPasses(*full.instance.mpEffect, full.instance, pass);
    return true;
}

int32_t GetFullscreenEffectPassCount(const Handle<K3EffectBinary>& effectBinary, Camera* camera) {
    DebugDrawFullscreenSetup full;
    if (!full.Prepare(effectBinary, camera, nullptr)) return -1;
    return GetRenderEffectDriver().GetPassCount(*full.instance.mpEffect);
}

} // namespace DebugDraw
