#include "renderdevice/BuiltInRenderResources.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "renderdevice/DynamicDrawData.h"
#include "renderdevice/K3GlslEffect.h"
#include "resource/HandleObjectInfo.h"
#include "renderdevice/CameraHost.h"

namespace {

using BIR = BuiltInRenderResources;

constexpr double kBuiltInPi = 3.14159265358979323846;

struct BuiltInArrayBinding {
    int32_t vertexBuffer;
    int32_t indexBuffer; // -1: none
};

constexpr BuiltInArrayBinding kBuiltInArrays[BIR::eVA_Count] = {
    {BIR::eVB_ScreenQuad, -1}, {BIR::eVB_ClipQuad, -1},          {BIR::eVB_Cube, BIR::eIB_CubeEdges},
    {BIR::eVB_Cube, BIR::eIB_CubeFaces}, {BIR::eVB_Sphere, BIR::eIB_SphereLines}, {BIR::eVB_Arrow, -1},
    {BIR::eVB_Axis, -1},
};

constexpr uint16_t kBuiltInCubeEdges[16] = {7, 6, 2, 3, 6, 4, 0, 2, 4, 5, 1, 0, 5, 7, 3, 1};
constexpr uint16_t kBuiltInCubeFaces[36] = {6, 2, 0, 0, 4, 6, 1, 3, 7, 7, 5, 1, 2, 6, 7, 7, 3, 2,
                                            5, 4, 0, 0, 1, 5, 3, 1, 0, 0, 2, 3, 4, 5, 7, 7, 6, 4};
constexpr uint16_t kBuiltInTextIndices[42] = {0, 1, 3, 3, 1, 4, 2, 3, 6, 6, 3, 7, 7, 3, 4, 7, 4, 8, 8, 4, 5,
                                              8, 5, 9, 7, 8, 10, 8, 11, 10, 2, 0, 3, 4, 1, 5, 6, 7, 10, 11, 8, 9};
constexpr float kBuiltInCube[8][3] = {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}, {-1, 1, 1},
                                      {1, -1, -1},  {1, -1, 1},  {1, 1, -1},  {1, 1, 1}};
constexpr float kArrowHalf = 0.075f;
constexpr float kBuiltInArrow[14][3] = {
    {0, 0, 0},
    {0, 0, 0.75f},
    {-kArrowHalf, -kArrowHalf, 0.75f}, {-kArrowHalf, kArrowHalf, 0.75f}, {0, 0, 1},
    {kArrowHalf, -kArrowHalf, 0.75f},  {kArrowHalf, kArrowHalf, 0.75f},  {0, 0, 1},
    {-kArrowHalf, kArrowHalf, 0.75f},  {kArrowHalf, kArrowHalf, 0.75f},  {0, 0, 1},
    {-kArrowHalf, -kArrowHalf, 0.75f}, {kArrowHalf, -kArrowHalf, 0.75f}, {0, 0, 1},
};
struct BuiltInAxisVertex {
    float position[3];
    uint8_t color[4]; // r, g, b, a in memory order
};
constexpr BuiltInAxisVertex kBuiltInAxis[6] = {
    {{1, 0, 0}, {255, 0, 0, 255}}, {{0, 0, 0}, {255, 0, 0, 255}}, {{0, 1, 0}, {0, 255, 0, 255}},
    {{0, 0, 0}, {0, 255, 0, 255}}, {{0, 0, 1}, {0, 0, 255, 255}}, {{0, 0, 0}, {0, 0, 255, 255}},
};
constexpr int32_t kSphereRings = 11, kSpherePoints = 21;

// Clears the slot before its object goes.
template <class Buffer> void BuiltInDropSlot(Buffer*& slot) {
    Buffer* doomed = slot;
    slot = nullptr;
    delete doomed;
}

// Makes VB index (the object kept when there is one, since arrays point at it) with format
// and count, fills it through fill (the locked bytes) and uploads it. A buffer made here
// whose fill failed goes again, so the next creation tries anew.
template <class Fill> bool BuiltInMakeVertexBuffer(int32_t index, int32_t format, int32_t count, Fill fill) {
    K3VertexBuffer_D3D*& slot = BIR::Get().mpVertexBuffers[index];
    const bool made = !slot;
    if (made) slot = new K3VertexBuffer_D3D;
    void* data = DynamicDrawData::CreateAndLockVertexBuffer(*slot, format, count);
    if (data) fill(static_cast<uint8_t*>(data));
    if (data && DynamicDrawData::UnlockVertexBuffer(*slot)) return true;
    if (made) BuiltInDropSlot(slot);
    return false;
}

template <class Fill> bool BuiltInMakeIndexBuffer(int32_t index, int32_t count, Fill fill) {
    K3IndexBuffer_D3D*& slot = BIR::Get().mpIndexBuffers[index];
    const bool made = !slot;
    if (made) slot = new K3IndexBuffer_D3D;
    void* data = DynamicDrawData::CreateAndLockIndexBuffer(*slot, count);
    if (data) fill(static_cast<uint16_t*>(data));
    if (data && DynamicDrawData::UnlockIndexBuffer(*slot)) return true;
    if (made) BuiltInDropSlot(slot);
    return false;
}

void BuiltInFillDefaultColor(uint8_t* p, int32_t count) {
    for (int32_t i = 0; i < count; ++i, p += 4) {
        p[0] = 0;
        p[1] = 0;
        p[2] = 0;
        p[3] = 255;
    }
}

void BuiltInFillDefaultColor2(uint8_t* p, int32_t count) {
    const float one = 1.0f;
    for (int32_t i = 0; i < count; ++i) std::memcpy(p + size_t(i) * 4, &one, 4);
}

bool BuiltInMakeDefaultStreams(bool color, int32_t count) {
    if (color)
        return BuiltInMakeVertexBuffer(BIR::eVB_DefaultColor, DynamicDrawData::eFormatColor, count,
                                       [count](uint8_t* p) { BuiltInFillDefaultColor(p, count); });
    return BuiltInMakeVertexBuffer(BIR::eVB_DefaultColor2, DynamicDrawData::eFormatColor2, count,
                                   [count](uint8_t* p) { BuiltInFillDefaultColor2(p, count); });
}

// Locks, fills and uploads one of the two quads.
void BuiltInRefillQuad(int32_t index, const float* values, size_t floats) {
    K3VertexBuffer_D3D* vb = BIR::Get().mpVertexBuffers[index];
    if (!vb || !vb->Lock(false)) return;
    if (uint8_t* data = vb->GetLockedData()) std::memcpy(data, values, floats * sizeof(float));
    vb->Unlock();
}

void BuiltInFillQuads() {
    const float screen[16] = {0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 0};
    BuiltInRefillQuad(BIR::eVB_ScreenQuad, screen, 16);
    int32_t w = 0, h = 0;
    CameraHostRenderSize(w, h);
    // Half a pixel in clip units; no shift without a render area.
    const float dx = w > 0 ? 1.0f / float(w) : 0.0f, dy = h > 0 ? 1.0f / float(h) : 0.0f;
    const float clip[24] = {
        -1 - dx, -1 + dy, 0.5f, 0, 1, 0, //
        -1 - dx, 1 + dy,  0.5f, 0, 0, 1, //
        1 - dx,  1 + dy,  0.5f, 1, 0, 2, //
        1 - dx,  -1 + dy, 0.5f, 1, 1, 3,
    };
    BuiltInRefillQuad(BIR::eVB_ClipQuad, clip, 24);
}

K3Texture* BuiltInSolidTexture(const char* name, const Color& color) {
    auto* t = new K3Texture;
    if (!t->CreateSolidColor(color)) {
        delete t;
        return nullptr;
    }
    t->mName = name;
    return t;
}

// Arrays bind their slots; made once, bound again only when a slot's object changed.
void BuiltInBindArray(int32_t index) {
    BIR& r = BIR::Get();
    K3VertexArray*& va = r.mpVertexArrays[index];
    if (!va) va = new K3VertexArray;
    const BuiltInArrayBinding& b = kBuiltInArrays[index];
    K3VertexBuffer* vb = r.mpVertexBuffers[b.vertexBuffer];
    K3IndexBuffer* ib = b.indexBuffer < 0 ? nullptr : r.mpIndexBuffers[b.indexBuffer];
    if (va->GetVertexBuffer(K3VertexBuffer::eSlotPosition) == vb && va->GetIndexBuffer() == ib) return;
    va->Clear();
    va->SetVertexBuffer(vb);
    va->SetIndexBuffer(ib);
}

template <class T> T* BuiltInLookup(Handle<T>& handle, const char* name, void (*make)(Handle<T>&, const char*)) {
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    if (!info || (!info->GetObject() && (!info->ResourceExists() || !info->Load()))) make(handle, name);
    info = handle.GetHandleObjectInfo();
    if (!info) return nullptr;
    info->StampLastUse();
    info->StampRendered();
    return handle.GetObject();
}

} // namespace

BuiltInRenderResources& BuiltInRenderResources::Get() {
    static BuiltInRenderResources* sInstance = new BuiltInRenderResources;
    return *sInstance;
}

void BuiltInRenderResources::Create() {
    BIR& r = Get();
    // The quads are made empty (filled last); one the device refused is made again.
    for (auto [vb, format] : {std::pair{eVB_ScreenQuad, DynamicDrawData::eFormatPosition2UV2},
                              std::pair{eVB_ClipQuad, DynamicDrawData::eFormatPosition3UV3}}) {
        K3VertexBuffer_D3D*& slot = r.mpVertexBuffers[vb];
        if (!slot) slot = new K3VertexBuffer_D3D;
        if (!slot->GetDeviceBuffer()) DynamicDrawData::CreateVertexBuffer(*slot, format, 4);
        BuiltInBindArray(vb == eVB_ScreenQuad ? eVA_ScreenQuad : eVA_ClipQuad);
    }

    if (!r.mpWhiteTexture) r.mpWhiteTexture = BuiltInSolidTexture("Static White Texture", Color(1, 1, 1, 1));
    if (!r.mpBlackTexture) r.mpBlackTexture = BuiltInSolidTexture("Static Black Texture", Color(0, 0, 0, 0));
    if (!r.mpSpotLightWhiteTexture) {
        r.mpSpotLightWhiteTexture = BuiltInSolidTexture("Static Spot Light White Texture", Color(1, 1, 1, 1));
        if (K3Texture* t = r.mpSpotLightWhiteTexture) {
            t->mSamplerState.SetField(eSamplerState_AddressU, 2);
            t->mSamplerState.SetField(eSamplerState_AddressV, 2);
            t->mSamplerState.SetField(eSamplerState_BorderColor, 0);
            t->mSamplerState.SetField(eSamplerState_Filtered, 0);
        }
    }

    if (!r.mpVertexBuffers[eVB_DefaultColor]) BuiltInMakeDefaultStreams(true, r.mDefaultStreamVertices);
    if (!r.mpVertexBuffers[eVB_DefaultColor2]) BuiltInMakeDefaultStreams(false, r.mDefaultStreamVertices);
    if (!r.mpIndexBuffers[eIB_Text])
        BuiltInMakeIndexBuffer(eIB_Text, 42, [](uint16_t* p) { std::memcpy(p, kBuiltInTextIndices, sizeof kBuiltInTextIndices); });
    if (!r.mpIndexBuffers[eIB_Quads])
        BuiltInMakeIndexBuffer(eIB_Quads, kQuadCount * 6, [](uint16_t* p) {
            for (int32_t q = 0; q < kQuadCount; ++q, p += 6) {
                const uint16_t v = uint16_t(q * 4);
                p[0] = v;
                p[1] = uint16_t(v + 1);
                p[2] = uint16_t(v + 2);
                p[3] = uint16_t(v + 2);
                p[4] = uint16_t(v + 3);
                p[5] = v;
            }
        });
    if (!r.mpVertexBuffers[eVB_Cube])
        BuiltInMakeVertexBuffer(eVB_Cube, DynamicDrawData::eFormatPosition3, 8,
                                [](uint8_t* p) { std::memcpy(p, kBuiltInCube, sizeof kBuiltInCube); });
    if (!r.mpIndexBuffers[eIB_CubeEdges])
        BuiltInMakeIndexBuffer(eIB_CubeEdges, 16, [](uint16_t* p) { std::memcpy(p, kBuiltInCubeEdges, sizeof kBuiltInCubeEdges); });
    if (!r.mpIndexBuffers[eIB_CubeFaces])
        BuiltInMakeIndexBuffer(eIB_CubeFaces, 36, [](uint16_t* p) { std::memcpy(p, kBuiltInCubeFaces, sizeof kBuiltInCubeFaces); });
    if (!r.mpVertexBuffers[eVB_Sphere])
        BuiltInMakeVertexBuffer(eVB_Sphere, DynamicDrawData::eFormatPosition3, kSphereRings * kSpherePoints, [](uint8_t* p) {
            auto* f = reinterpret_cast<float*>(p);
            for (int32_t j = 0; j < kSphereRings; ++j) {
                const double phi = j * kBuiltInPi * 0.1;
                for (int32_t i = 0; i < kSpherePoints; ++i, f += 3) {
                    const double theta = i * 2.0 * kBuiltInPi * 0.05;
                    f[0] = float(std::cos(theta) * std::sin(phi));
                    f[1] = float(std::cos(phi));
                    f[2] = float(std::sin(theta) * std::sin(phi));
                }
            }
        });
    if (!r.mpIndexBuffers[eIB_SphereLines])
        BuiltInMakeIndexBuffer(eIB_SphereLines, 800, [](uint16_t* p) {
            for (int32_t ring = 0; ring < kSphereRings - 1; ++ring)
                for (int32_t i = 0; i < kSpherePoints - 1; ++i, p += 4) {
                    const uint16_t k = uint16_t(kSpherePoints * ring + i);
                    p[0] = k;
                    p[1] = uint16_t(k + 1);
                    p[2] = uint16_t(k + 1);
                    p[3] = uint16_t(k + kSpherePoints + 1);
                }
        });
    if (!r.mpVertexBuffers[eVB_Arrow])
        BuiltInMakeVertexBuffer(eVB_Arrow, DynamicDrawData::eFormatPosition3, 14,
                                [](uint8_t* p) { std::memcpy(p, kBuiltInArrow, sizeof kBuiltInArrow); });
    if (!r.mpVertexBuffers[eVB_Axis])
        BuiltInMakeVertexBuffer(eVB_Axis, DynamicDrawData::eFormatPosition3Color, 6,
                                [](uint8_t* p) { std::memcpy(p, kBuiltInAxis, sizeof kBuiltInAxis); });
    for (int32_t va = eVA_BoxLines; va < eVA_Count; ++va) BuiltInBindArray(va);

    BuiltInFillQuads();
}

void BuiltInRenderResources::Release() {
    DynamicDrawData::ReleaseAll();
    BIR& r = Get();
    for (K3VertexArray*& va : r.mpVertexArrays) BuiltInDropSlot(va);
    for (K3VertexBuffer_D3D*& vb : r.mpVertexBuffers) BuiltInDropSlot(vb);
    for (K3IndexBuffer_D3D*& ib : r.mpIndexBuffers) BuiltInDropSlot(ib);
    BuiltInDropSlot(r.mpWhiteTexture);
    BuiltInDropSlot(r.mpBlackTexture);
    BuiltInDropSlot(r.mpSpotLightWhiteTexture);
    std::map<int32_t, K3Texture*> toons;
    toons.swap(r.mToonTextures);
    for (auto& [steps, texture] : toons) delete texture;
    r.mDefaultStreamVertices = kDefaultStreamVertices;
    ReleaseLookupHandles();
}

void BuiltInRenderResources::ReleaseLookupHandles() {
    BIR& r = Get();
    for (Handle<K3Texture>& h : r.mhLookups) h.Clear();
    r.mhDefaultFont.Clear();
}

bool BuiltInRenderResources::GrowDefaultStreams(int32_t vertexCount) {
    BIR& r = Get();
    if (vertexCount <= r.mDefaultStreamVertices) return true;
    if (vertexCount > std::numeric_limits<int32_t>::max() / 4) return false;
    const int32_t before = r.mDefaultStreamVertices;
    bool grown = true;
    for (bool color : {true, false}) {
        if (!r.mpVertexBuffers[color ? eVB_DefaultColor : eVB_DefaultColor2]) continue;
        if (!BuiltInMakeDefaultStreams(color, vertexCount)) {
            // Back to the size that worked, so meshes within it still draw.
            BuiltInMakeDefaultStreams(color, before);
            grown = false;
            break;
        }
    }
    if (grown) r.mDefaultStreamVertices = vertexCount;
    // The effects' last stream bindings may name the device buffers just let go of; the
    // arrays' own records see their buffers' new numbers and are built again.
    ResetEffectDeviceCaches();
    return grown;
}

int32_t BuiltInRenderResources::GetDefaultStreamVertices() { return Get().mDefaultStreamVertices; }

K3Texture* BuiltInRenderResources::GetToonTexture(int32_t steps) {
    BIR& r = Get();
    auto found = r.mToonTextures.find(steps);
    if (found != r.mToonTextures.end()) return found->second;
    auto* t = new K3Texture;
    if (!t->CreateGradient(Color(0.7f, 0.7f, 0.7f, 1.0f), Color(1, 1, 1, 1), steps)) {
        delete t;
        return nullptr;
    }
    t->mSamplerState.SetField(eSamplerState_AddressU, 0);
    t->mSamplerState.SetField(eSamplerState_AddressV, 0);
    t->mName = ("ToonTexture_" + std::to_string(steps)).c_str();
    r.mToonTextures[steps] = t;
    return t;
}

void BuiltInRenderResources::MakeTextureHandle(Handle<K3Texture>& handle, const char* name) {
    handle.SetObject(ResourceAddress(Symbol(name)));
}

void BuiltInRenderResources::MakeFontHandle(Handle<Font>& handle, const char* name) {
    handle.SetObject(ResourceAddress(Symbol(name)));
}

K3Texture* BuiltInRenderResources::GetLookupTexture(int32_t lookup) {
    if (lookup < 0 || lookup >= eLookup_Count) return nullptr;
    return BuiltInLookup(Get().mhLookups[lookup], kLookupNames[lookup], &MakeTextureHandle);
}

Font* BuiltInRenderResources::GetDefaultFont() {
    return BuiltInLookup(Get().mhDefaultFont, kDefaultFontName, &MakeFontHandle);
}

void* BuiltInRenderResources::CreateBuiltInVertexBuffer(int32_t index, int32_t count) {
    if (index < 0 || index >= eVB_Count) return nullptr;
    K3VertexBuffer_D3D*& slot = Get().mpVertexBuffers[index];
    if (!slot) slot = new K3VertexBuffer_D3D;
    return DynamicDrawData::CreateAndLockVertexBuffer(*slot, DynamicDrawData::eFormatPosition3, count);
}

void* BuiltInRenderResources::CreateBuiltInIndexBuffer(int32_t index, int32_t count) {
    if (index < 0 || index >= eIB_Count) return nullptr;
    K3IndexBuffer_D3D*& slot = Get().mpIndexBuffers[index];
    if (!slot) slot = new K3IndexBuffer_D3D;
    return DynamicDrawData::CreateAndLockIndexBuffer(*slot, count);
}

bool BuiltInRenderResources::UnlockBuiltInVertexBuffer(int32_t index) {
    K3VertexBuffer_D3D* vb = GetVertexBuffer(index);
    return vb && DynamicDrawData::UnlockVertexBuffer(*vb);
}

bool BuiltInRenderResources::UnlockBuiltInIndexBuffer(int32_t index) {
    K3IndexBuffer_D3D* ib = GetIndexBuffer(index);
    return ib && DynamicDrawData::UnlockIndexBuffer(*ib);
}

K3VertexArray* BuiltInRenderResources::GetVertexArray(int32_t index) {
    return index >= 0 && index < eVA_Count ? Get().mpVertexArrays[index] : nullptr;
}

K3VertexBuffer_D3D* BuiltInRenderResources::GetVertexBuffer(int32_t index) {
    return index >= 0 && index < eVB_Count ? Get().mpVertexBuffers[index] : nullptr;
}

K3IndexBuffer_D3D* BuiltInRenderResources::GetIndexBuffer(int32_t index) {
    return index >= 0 && index < eIB_Count ? Get().mpIndexBuffers[index] : nullptr;
}

const char* GetDirect3DErrorText(int32_t) { return "Unknown Error"; }

bool IsStencilDepthFormat(uint32_t format) {
    return format == plat::d3d9::kFmtD24S8 || format == 83u || format == plat::d3d9::kFmtINTZ;
}
