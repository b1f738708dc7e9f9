#include "renderdevice/RenderInstance.h"

#include "renderdevice/K3EffectBinary.h"
#include "renderdevice/K3VertexArray.h"
#include "renderdevice/RenderDevice.h"
#include "renderdevice/RenderFrameHeap.h"

namespace {

uint64_t SortKeyLayerBits(int32_t layer) {
    const int32_t clamped = layer < -32768 ? -32768 : layer > 32767 ? 32767 : layer;
    return uint64_t(uint32_t(clamped + 32768)) << RenderSortKey::kLayerShift;
}

uint64_t SortKeyClassBits(uint32_t sortClass) {
    return uint64_t(sortClass & 3u) << RenderSortKey::kClassShift;
}

uint64_t SortKeyOrderBits(int32_t order) {
    const uint32_t clamped = order <= 0 ? 0u : order > 1023 ? 1023u : uint32_t(order);
    return uint64_t(clamped) << RenderSortKey::kOrderShift;
}

// The depth as a fraction of the far range, 0..1 (not a number counts as 0).
float SortKeyDepthFraction(float depth) {
    if (!(depth > 0.0f)) return 0.0f;
    return depth >= 1000.0f ? 1.0f : depth * 0.001f;
}

uint64_t SortKeyDepthBits(float fraction) {
    float scaled = fraction * 16777215.0f;
    if (!(scaled > 0.0f)) scaled = 0.0f;
    const uint32_t bits = scaled >= 16777215.0f ? 0xFFFFFFu : uint32_t(scaled);
    return uint64_t(bits) << RenderSortKey::kDepthShift;
}

} // namespace

uint32_t GetSortKeyEffectId(const K3Effect* effect) {
    return effect ? effect->GetObjectId() : 0u;
}

uint64_t MakeOpaqueSortKey(uint32_t sortClass, int32_t layer, uint32_t effectId) {
    return SortKeyClassBits(sortClass) | SortKeyLayerBits(layer) | effectId;
}

uint64_t MakePrePassSortKey(int32_t layer, bool maskWrite, float depth, uint32_t effectId) {
    (void)depth; // pre-pass draws order by effect, not depth
    return (maskWrite ? 0u : uint64_t(1) << 63) | SortKeyLayerBits(layer) | effectId;
}

uint64_t MakeBlendedSortKey(uint32_t sortClass, int32_t layer, int32_t order, float depth) {
    return SortKeyClassBits(sortClass) | SortKeyLayerBits(layer) |
           SortKeyDepthBits(1.0f - SortKeyDepthFraction(depth)) | SortKeyOrderBits(order);
}

uint64_t MakeDepthSortKey(float depth) {
    return SortKeyDepthBits(SortKeyDepthFraction(depth));
}

uint64_t MakeNearestSortKey(uint32_t sortClass, int32_t layer, int32_t order) {
    return SortKeyClassBits(sortClass) | SortKeyLayerBits(layer) | RenderSortKey::kDepthBits |
           SortKeyOrderBits(order);
}

int32_t GetSortKeyLayer(uint64_t key) {
    return int32_t((key >> RenderSortKey::kLayerShift) & 0xFFFFu) - 32768;
}

RenderInstance::RenderInstance() : mRenderState(K3RenderStateBlock::GetDefault()) {}

uint32_t RenderInstance::GatherParamBlocks() {
    uint32_t variance = mRenderState.GetAlphaFlag();
    for (int32_t g = 0; g < kGroupCount; ++g) {
        const RenderParamBlockHeader* block = mpParamBlocks[size_t(g)];
        mParamKeys[size_t(g)] = block ? block->mKey : 0u;
        if (block) variance |= block->mVariance;
    }
    return variance;
}

bool RenderInstance::AddDrawRange(uint16_t primitiveType, uint16_t start, uint16_t primitiveCount) {
    RenderDrawRange* range = GetRenderFrameHeap().New<RenderDrawRange>();
    if (!range) {
        NoteRenderFrameHeapFailure();
        return false;
    }
    range->mStart = start;
    range->mPrimitiveCount = primitiveCount;
    range->mPrimitiveType = primitiveType;
    range->mpNext = mpDrawRanges;
    mpDrawRanges = range;
    return true;
}

void RenderInstance::SetSortKey(uint32_t sortClass, int32_t layer, int32_t order) {
    mSortKey = MakeNearestSortKey(sortClass, layer, order);
}

void RenderInstance::SetOpaqueSortKey(uint32_t sortClass, int32_t layer) {
    mSortKey = MakeOpaqueSortKey(sortClass, layer, GetSortKeyEffectId(mpEffect));
}

void RenderInstance::SetPrePassSortKey(int32_t layer, bool maskWrite, float depth) {
    mSortKey = MakePrePassSortKey(layer, maskWrite, depth, GetSortKeyEffectId(mpEffect));
}

void RenderInstance::DrawRanges() const {
    if (!mpVertexArray) return;
    const bool indexed = mpVertexArray->GetIndexBuffer() != nullptr;
    // A range whose highest vertex is below its lowest names no vertices.
    if (indexed && mMaxVertex < mMinVertex) return;
    for (const RenderDrawRange* r = mpDrawRanges; r; r = r->mpNext) {
        if (indexed)
            RenderDevice::DrawIndexedPrimitive(r->mPrimitiveType, mMinVertex,
                                               uint32_t(mMaxVertex) - mMinVertex + 1, r->mStart,
                                               r->mPrimitiveCount);
        else
            RenderDevice::DrawPrimitive(r->mPrimitiveType, r->mStart, r->mPrimitiveCount);
    }
}
