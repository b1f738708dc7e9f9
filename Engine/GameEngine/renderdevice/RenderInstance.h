#pragma once
// One draw of a frame: an effect, its parameter blocks, render state, vertex array and index
// ranges, and a 64-bit sort key. Render objects make instances in the render frame heap
// (renderdevice/RenderFrameHeap.h), copying a template and filling it, and push them into
// render-instance lists (renderdevice/RenderInstanceLists.h), which sort each pass by key.
//
// Sort keys, compared as unsigned 64-bit numbers (smaller draws first). B is the layer
// clamped to -32768..32767 plus 32768; a class takes 2 bits; d is a depth clamped to 0..1000
// (not a number counts as 0); an order is clamped to 0..1023:
//   opaque    class 62-63, B 46-61, effect id 0-31
//   pre-pass  bit 63 set when the mask-write flag is false, B 46-61, effect id 0-31
//   blended   class 62-63, B 46-61, far-first depth (1 - d/1000) * 0xFFFFFF in 22-45,
//             order 12-21
//   depth     near-first depth d/1000 * 0xFFFFFF in 22-45
//   nearest   as blended with bits 22-45 all set
// The effect enters a key by its process-wide id (docs/object-ids.md), never its address, so
// the same pushes sort alike on every run. Main thread only.
#include <array>
#include <cstdint>

#include "renderdevice/EffectParameters.h"
#include "renderdevice/K3RenderStateBlock.h"

class Camera;
class K3Effect;
class K3VertexArray;
class RenderInstanceLists;

// One run of primitives of an instance (frame heap). Primitive types are the device's
// (1 point list ... 6 triangle fan); start is the first index, or the first vertex when the
// vertex array has no index buffer.
struct RenderDrawRange {
    uint16_t mStart = 0;
    uint16_t mPrimitiveCount = 0;
    uint16_t mPrimitiveType = 0;
    RenderDrawRange* mpNext = nullptr;
};

// How every parameter block begins: its key (equal keys mean equal contents to the effect,
// which then skips the group) and the variance bits it asks of the effect.
struct RenderParamBlockHeader {
    uint32_t mKey = 0;
    uint32_t mVariance = 0;
};

struct RenderInstance {
    static constexpr int32_t kGroupCount = kEffectParameterGroupCount;

    // The default render-state block, vertex range (0, 65535), nothing else.
    RenderInstance();

    // The draw's variance: the render state's alpha flag (128 or 0) ORed with every
    // present block's variance; each group's key becomes its block's key (0 when absent).
    uint32_t GatherParamBlocks();
    // A new range (frame heap) at the head of the ranges, so ranges are drawn newest first.
    // False, with nothing added, when the frame heap has no memory.
    bool AddDrawRange(uint16_t primitiveType, uint16_t start, uint16_t primitiveCount);
    void SetVertexRange(uint16_t minVertex, uint16_t maxVertex) {
        mMinVertex = minVertex, mMaxVertex = maxVertex;
    }
    // The nearest key of (class, layer, order): text draws over everything of its layer.
    void SetSortKey(uint32_t sortClass, int32_t layer, int32_t order);
    // Opaque and pre-pass keys of the instance's effect (its object id; 0 without one).
    void SetOpaqueSortKey(uint32_t sortClass, int32_t layer);
    void SetPrePassSortKey(int32_t layer, bool maskWrite, float depth);
    // Each range as one device draw, in list order: indexed (type, min vertex, max - min + 1
    // vertices, start, count) when the vertex array has an index buffer, else plain (type,
    // start, count). Nothing without a vertex array, nor indexed with max below min.
    void DrawRanges() const;

    uint64_t mSortKey = 0;
    K3Effect* mpEffect = nullptr;
    std::array<const RenderParamBlockHeader*, kGroupCount> mpParamBlocks{};
    std::array<uint32_t, kGroupCount> mParamKeys{};
    K3RenderStateBlock mRenderState;
    RenderDrawRange* mpDrawRanges = nullptr;
    K3VertexArray* mpVertexArray = nullptr;
    uint16_t mMinVertex = 0;
    uint16_t mMaxVertex = 0xFFFF;
    RenderInstance* mpNext = nullptr;
};

// What render objects are asked to fill (RenderObjectInterface::AddToRenderLists).
struct RenderPassContext {
    RenderInstanceLists* mpLists = nullptr;
    // Bit i asks for instances of list i.
    uint32_t mPassFlags = 0;
    Camera* mpCamera = nullptr;
    bool mbRenderToTexture = false;
};

namespace RenderSortKey {
constexpr int kLayerShift = 46;
constexpr int kDepthShift = 22;
constexpr int kOrderShift = 12;
constexpr int kClassShift = 62;
constexpr uint64_t kDepthBits = 0xFFFFFFull << kDepthShift;
} // namespace RenderSortKey

// The id an effect enters a key with: its object id, 0 for none.
uint32_t GetSortKeyEffectId(const K3Effect* effect);
uint64_t MakeOpaqueSortKey(uint32_t sortClass, int32_t layer, uint32_t effectId);
uint64_t MakePrePassSortKey(int32_t layer, bool maskWrite, float depth, uint32_t effectId);
uint64_t MakeBlendedSortKey(uint32_t sortClass, int32_t layer, int32_t order, float depth);
uint64_t MakeDepthSortKey(float depth);
uint64_t MakeNearestSortKey(uint32_t sortClass, int32_t layer, int32_t order);
// The layer of a key, signed (the clamped value the key was made with).
int32_t GetSortKeyLayer(uint64_t key);
