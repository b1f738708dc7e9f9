#include "anim/CompressedSkeletonPoseKeys.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "anim/AnimationMixerBase.h"
#include "anim/KeyDataLoadContext.h"
#include "anim/PlaybackController.h"
#include "anim/SkeletonPose.h"
#include "core/BlockPool.h"
#include "core/EngineHeap.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaStreamInterface.h"
#include "scene/Skeleton.h"

namespace {

// Header offsets of the pose data.
constexpr uint32_t kDeltaTranslationMin = 0, kDeltaTranslationScale = 16, kDeltaRotationMin = 32,
                   kDeltaRotationScale = 48, kKeyTranslationMin = 64, kKeyTranslationScale = 80;
constexpr uint32_t kBoneCount = 96, kKeyCount = 100, kKeyframeCount = 104, kRunCount = 108;
constexpr uint32_t kHeaderSize = 128;
constexpr uint32_t kGroupFloats = PoseBuffer::kGroupFloats;

// The dequantising factors, rounded to single precision.
const float k10 = float(1.0 / 1023.0);
const float k11 = float(1.0 / 2047.0);
const float k20 = float(1.0 / 1048575.0);
const float k22 = float(1.0 / 4194303.0);
const float k20x2 = float(2.0 / 1048575.0);
const float k22x2 = float(2.0 / 4194303.0);

uint32_t U32(const uint8_t* data, uint64_t offset) {
    uint32_t v;
    std::memcpy(&v, data + offset, 4);
    return v;
}
int32_t I32(const uint8_t* data, uint64_t offset) { return int32_t(U32(data, offset)); }
float F32(const uint8_t* data, uint64_t offset) {
    float v;
    std::memcpy(&v, data + offset, 4);
    return v;
}
uint64_t U64(const uint8_t* data, uint64_t offset) {
    uint64_t v;
    std::memcpy(&v, data + offset, 8);
    return v;
}

struct Range {
    float x, y, z;
};
Range RangeAt(const uint8_t* data, uint32_t offset) {
    return {F32(data, offset), F32(data, offset + 4), F32(data, offset + 8)};
}

// Where each part of pose data begins.
struct Layout {
    uint32_t B, N, F, R;
    uint64_t names, keyframes, deltas, times, runs, end;
};
Layout LayoutOf(const uint8_t* data) {
    Layout l;
    l.B = U32(data, kBoneCount);
    l.N = U32(data, kKeyCount);
    l.F = U32(data, kKeyframeCount);
    l.R = U32(data, kRunCount);
    const uint64_t B = l.B, N = l.N, F = l.F, R = l.R;
    l.names = kHeaderSize;
    l.keyframes = l.names + 8 * B;
    l.deltas = l.keyframes + 16 * B * F;
    l.times = l.deltas + 8 * B * (N >= F ? N - F : 0);
    l.runs = l.times + 4 * N;
    l.end = l.runs + 4 * R;
    return l;
}

float Rebuilt(float x, float y, float z) { return std::sqrt(std::max(1.0f - x * x - y * y - z * z, 0.0f)); }

std::atomic<uint64_t> sNextIdentity{1};

BlockPool& ContextPool() {
    static BlockPool sPool(false, "CompressedSkeletonPoseContext", sizeof(CompressedSkeletonPoseContext), 64, 64, -2);
    return sPool;
}
void* NewContext() { return new CompressedSkeletonPoseContext(); }
void DeleteContext(void* obj) { delete static_cast<CompressedSkeletonPoseContext*>(obj); }

} // namespace

// ---- context

void* CompressedSkeletonPoseContext::operator new(size_t) noexcept {
    return ContextPool().Alloc(0, "CompressedSkeletonPoseContext");
}
void CompressedSkeletonPoseContext::operator delete(void* block) noexcept { ContextPool().Free(block); }

CompressedSkeletonPoseContext::~CompressedSkeletonPoseContext() {
    EngineHeap::Free(mpBoneMap);
    EngineHeap::Free(mpGroupList);
    EngineHeap::Free(mpPoseRing);
}

void CompressedSkeletonPoseContext::BuildMetaClass(MetaClassDescription& d) {
    // Records of the pool, so an owner deleting through the description frees them there.
    d.mLifecycle.mpNew = &NewContext;
    d.mLifecycle.mpDelete = &DeleteContext;
}

// ---- value

CompressedSkeletonPoseKeys::CompressedSkeletonPoseKeys() : mIdentity(sNextIdentity++) {}

CompressedSkeletonPoseKeys::CompressedSkeletonPoseKeys(const CompressedSkeletonPoseKeys& other)
    : AnimationValueInterfaceBase(other), mDataSize(other.mDataSize), mpData(other.mpData),
      mIdentity(sNextIdentity++) {}

MetaClassDescription* CompressedSkeletonPoseKeys::GetValueType() { return ::GetMetaClassDescription<SkeletonPose>(); }

MetaClassDescription* CompressedSkeletonPoseKeys::GetMetaClassDescription() {
    return ::GetMetaClassDescription<CompressedSkeletonPoseKeys>();
}

void CompressedSkeletonPoseKeys::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, CompressedSkeletonPoseKeys, AnimationValueInterfaceBase);
    GE_META_MEMBER_AS(d, CompressedSkeletonPoseKeys, mDataSize, int32_t, 0);
}

Symbol CompressedSkeletonPoseKeys::ContextName() const { return Symbol(mIdentity); }

uint32_t CompressedSkeletonPoseKeys::GetKeyCount() const { return mpData ? U32(mpData, kKeyCount) : 0; }

bool CompressedSkeletonPoseKeys::IsValidPoseData(const uint8_t* data, uint32_t size) {
    if (!data || size < kHeaderSize) return false;
    const Layout l = LayoutOf(data);
    if (l.B % 4 != 0 || l.F > l.N || (l.N > 0 && l.R < 1)) return false;
    // Each part alone within size (no product of two counts can wrap then), then the sum.
    const uint64_t B = l.B;
    if (B * 8 > size || B * l.F > size / 16 || B * (l.N - l.F) > size / 8 || uint64_t(l.N) * 4 > size ||
        uint64_t(l.R) * 4 > size)
        return false;
    if (l.end > size) return false;
    // The entries the decoder loads (at most F + 1) describe the N - F deltas exactly.
    const uint32_t used = std::min<uint32_t>(l.R, l.F + 1);
    int64_t deltas = 0;
    for (uint32_t i = 0; i < used; ++i) {
        const int32_t run = I32(data, l.runs + 4ull * i);
        if (run < 0) return false;
        deltas += run;
    }
    return l.N == 0 || deltas == int64_t(l.N) - int64_t(l.F);
}

bool CompressedSkeletonPoseKeys::LoadKeyData(KeyDataLoadContext& context, uint16_t) {
    mpData = nullptr;
    mDataSize = 0;
    uint32_t size = 0;
    if (!context.mpStream || !context.mpStream->Serialize4Bytes(&size)) return false;
    // The block holds the data rounded up to 32 bytes.
    const uint64_t rounded = (uint64_t(size) + 31u) & ~uint64_t(31);
    if (rounded > UINT32_MAX) return false;
    auto* bytes = static_cast<uint8_t*>(context.Allocate(uint32_t(rounded)));
    if (!bytes) return false;
    if (size > 0 && !context.mpStream->SerializeBytes(bytes, size)) return false;
    if (!IsValidPoseData(bytes, size)) return false;
    mpData = bytes;
    mDataSize = size;
    return true;
}

void CompressedSkeletonPoseKeys::BuildContext(CompressedSkeletonPoseContext& context, const Skeleton* skeleton,
                                              const PoseRecord& pose, const float* contribution) const {
    const Layout l = LayoutOf(mpData);
    const uint32_t groups = l.B / 4;
    // Bones beyond the record (a refused skeleton) are never mapped.
    auto boneOf = [&](uint32_t j) -> int32_t {
        if (!skeleton) return -1;
        const int32_t i = skeleton->FindEntryIndex(Symbol(U64(mpData, l.names + 8ull * j)));
        return i >= 0 && uint32_t(i) < pose.mBoneCount && contribution[i] > 0.0f ? i : -1;
    };
    uint32_t used = 0;
    for (uint32_t g = 0; g < groups; ++g) {
        bool any = false;
        for (uint32_t lane = 0; lane < 4; ++lane) any = any || boneOf(4 * g + lane) >= 0;
        if (any) ++used;
    }
    if (used == 0) return;
    auto* map = static_cast<int16_t*>(EngineHeap::Alloc(sizeof(int16_t) * 4u * used, 4));
    auto* list = static_cast<uint32_t*>(EngineHeap::Alloc(sizeof(uint32_t) * used, 4));
    auto* ring = static_cast<float*>(EngineHeap::Alloc(sizeof(float) * 4u * kGroupFloats * used, 32));
    if (!map || !list || !ring) {
        // No memory: this controller plays the track without pose.
        EngineHeap::Free(map);
        EngineHeap::Free(list);
        EngineHeap::Free(ring);
        return;
    }
    uint32_t u = 0;
    for (uint32_t g = 0; g < groups; ++g) {
        int16_t lanes[4];
        bool any = false;
        for (uint32_t lane = 0; lane < 4; ++lane) {
            lanes[lane] = int16_t(boneOf(4 * g + lane));
            any = any || lanes[lane] >= 0;
        }
        if (!any) continue;
        std::copy(lanes, lanes + 4, map + 4 * u);
        list[u++] = 4 * g;
    }
    std::fill(ring, ring + 4u * kGroupFloats * used, 0.0f);
    context.mpBoneMap = map;
    context.mpGroupList = list;
    context.mpPoseRing = ring;
    context.mLaneCount = 4 * used;
}

void CompressedSkeletonPoseKeys::Restart(CompressedSkeletonPoseContext& context) const {
    const Layout l = LayoutOf(mpData);
    context.mDeltasRemaining = l.R > 0 ? I32(mpData, l.runs) : 0;
    context.mNewestKey = -1;
    context.mRingIndex = 0;
    context.mKeyframeIndex = 0;
    context.mKeyframeDataIndex = 0;
    context.mDeltaIndex = 0;
    float* slot = context.Slot(0);
    std::fill(slot, slot + context.GroupCount() * kGroupFloats, 0.0f);
    for (uint32_t u = 0; u < context.GroupCount(); ++u)
        for (uint32_t lane = 0; lane < 4; ++lane) slot[u * kGroupFloats + 24 + lane] = 1.0f;
}

void CompressedSkeletonPoseKeys::DecodeNextKey(CompressedSkeletonPoseContext& context) const {
    const Layout l = LayoutOf(mpData);
    const uint32_t groups = context.GroupCount();
    const float* previous = context.Slot(context.mRingIndex);
    ++context.mNewestKey;
    context.mRingIndex = (context.mRingIndex + 1) & 3;
    float* slot = context.Slot(context.mRingIndex);
    const bool inside = context.mNewestKey < int32_t(l.N);
    // The load checked that the run table describes the keys; the index bounds keep a
    // decode inside the data whatever happens.
    if (inside && context.mDeltasRemaining > 0 && uint32_t(context.mDeltaIndex) < l.N - l.F) {
        const Range m = RangeAt(mpData, kDeltaTranslationMin), s = RangeAt(mpData, kDeltaTranslationScale);
        const Range rm = RangeAt(mpData, kDeltaRotationMin), rs = RangeAt(mpData, kDeltaRotationScale);
        const uint64_t frame = l.deltas + 8ull * l.B * uint32_t(context.mDeltaIndex);
        for (uint32_t u = 0; u < groups; ++u) {
            const uint64_t at = frame + 8ull * context.mpGroupList[u];
            const float* p = previous + u * kGroupFloats;
            float* o = slot + u * kGroupFloats;
            for (uint32_t lane = 0; lane < 4; ++lane) {
                const uint32_t T = U32(mpData, at + 4 * lane), Q = U32(mpData, at + 16 + 4 * lane);
                o[0 + lane] = p[0 + lane] + (float(T & 0x3FF) * s.x * k10 + m.x);
                o[4 + lane] = p[4 + lane] + (float((T >> 10) & 0x7FF) * s.y * k11 + m.y);
                o[8 + lane] = p[8 + lane] + (float(T >> 21) * s.z * k11 + m.z);
                const float dx = float(Q & 0x3FF) * rs.x * k10 + rm.x;
                const float dy = float((Q >> 10) & 0x7FF) * rs.y * k11 + rm.y;
                const float dz = float(Q >> 21) * rs.z * k11 + rm.z;
                const Quaternion d{dx, dy, dz, Rebuilt(dx, dy, dz)};
                const Quaternion q{p[12 + lane], p[16 + lane], p[20 + lane], p[24 + lane]};
                const Quaternion r = q * d;
                o[12 + lane] = r.x;
                o[16 + lane] = r.y;
                o[20 + lane] = r.z;
                o[24 + lane] = r.w;
            }
        }
        ++context.mDeltaIndex;
        --context.mDeltasRemaining;
    } else if (inside && context.mDeltasRemaining <= 0 && uint32_t(context.mKeyframeDataIndex) < l.F) {
        const Range m = RangeAt(mpData, kKeyTranslationMin), s = RangeAt(mpData, kKeyTranslationScale);
        const uint64_t frame = l.keyframes + 16ull * l.B * uint32_t(context.mKeyframeDataIndex);
        for (uint32_t u = 0; u < groups; ++u) {
            const uint64_t at = frame + 16ull * context.mpGroupList[u];
            float* o = slot + u * kGroupFloats;
            for (uint32_t lane = 0; lane < 4; ++lane) {
                const uint32_t L = U32(mpData, at + 4 * lane), H = U32(mpData, at + 16 + 4 * lane);
                const uint32_t RL = U32(mpData, at + 32 + 4 * lane), RH = U32(mpData, at + 48 + 4 * lane);
                auto x20 = [](uint32_t lo, uint32_t hi) { return float((lo & 0x3FF) | (hi & 0x3FF) << 10); };
                auto y22 = [](uint32_t lo, uint32_t hi) {
                    return float(((lo >> 10) & 0x7FF) | ((hi >> 10) & 0x7FF) << 11);
                };
                auto z22 = [](uint32_t lo, uint32_t hi) { return float((lo >> 21) | (hi >> 21) << 11); };
                o[0 + lane] = x20(L, H) * s.x * k20 + m.x;
                o[4 + lane] = y22(L, H) * s.y * k22 + m.y;
                o[8 + lane] = z22(L, H) * s.z * k22 + m.z;
                const float rx = x20(RL, RH) * k20x2 - 1.0f;
                const float ry = y22(RL, RH) * k22x2 - 1.0f;
                const float rz = z22(RL, RH) * k22x2 - 1.0f;
                o[12 + lane] = rx;
                o[16 + lane] = ry;
                o[20 + lane] = rz;
                o[24 + lane] = Rebuilt(rx, ry, rz);
            }
        }
        ++context.mKeyframeIndex;
        ++context.mKeyframeDataIndex;
        if (uint32_t(context.mKeyframeIndex) < l.R)
            context.mDeltasRemaining = I32(mpData, l.runs + 4ull * uint32_t(context.mKeyframeIndex));
    } else {
        std::copy(previous, previous + groups * kGroupFloats, slot);
    }
    if (context.mNewestKey == 0)
        for (int32_t r = 0; r < 4; ++r)
            if (r != context.mRingIndex) std::copy(slot, slot + groups * kGroupFloats, context.Slot(r));
}

void CompressedSkeletonPoseKeys::ComputeValue(void* result, PlaybackController* controller, float time,
                                              const float* contribution) {
    if (!result || !mpData || !controller) return;
    auto& pose = *static_cast<PoseRecord*>(result);
    const Layout l = LayoutOf(mpData);
    if (l.N == 0) return;
    if (!contribution) contribution = kFullWeights;
    auto* context = controller->GetObjData<CompressedSkeletonPoseContext>(ContextName(), false);
    if (!context) {
        context = new CompressedSkeletonPoseContext();
        if (!context) return;
        BuildContext(*context, pose.mpSkeleton, pose, contribution);
        controller->AddObjData(context, ContextName());
    }
    if (context->mLaneCount == 0) return;

    // The segment: lo, hi with hi - lo <= 1; the step runs at least once.
    auto timeAt = [&](uint32_t i) { return F32(mpData, l.times + 4ull * i); };
    int32_t lo = 0, hi = int32_t(l.N) - 1;
    do {
        const int32_t mid = (lo + hi) / 2;
        if (time >= timeAt(uint32_t(mid))) lo = mid;
        else hi = mid;
    } while (hi - lo > 1);
    const int32_t target = std::min(hi + 1, int32_t(l.N));
    if (target < context->mNewestKey) Restart(*context);
    while (context->mNewestKey < target) DecodeNextKey(*context);

    const float span = timeAt(uint32_t(hi)) - timeAt(uint32_t(lo));
    const float u = span - 1e-6f >= 0.0f ? (time - timeAt(uint32_t(lo))) / span : 0.0f;
    // Key k sits newest - k slots behind the newest; key -1 is the copy of key 0.
    const float* a = context->Slot(context->mRingIndex - (context->mNewestKey - (hi - 1)));
    const float* b = context->Slot(context->mRingIndex - (context->mNewestKey - hi));

    if (HasFlags(eValueListDirty)) AnimationMixer_SortValuesIfNonNull(this);
    const bool additive = HasFlags(eValueAdditive);
    float sum = 0.0f;
    for (uint32_t g = 0; g < context->GroupCount(); ++g) {
        const float* ga = a + g * kGroupFloats;
        const float* gb = b + g * kGroupFloats;
        for (uint32_t lane = 0; lane < 4; ++lane) {
            const int32_t bone = context->mpBoneMap[4 * g + lane];
            if (bone < 0 || uint32_t(bone) >= pose.mBoneCount) continue;
            Transform t;
            t.mTrans = {ga[lane] + (gb[lane] - ga[lane]) * u, ga[4 + lane] + (gb[4 + lane] - ga[4 + lane]) * u,
                        ga[8 + lane] + (gb[8 + lane] - ga[8 + lane]) * u};
            const Quaternion qa{ga[12 + lane], ga[16 + lane], ga[20 + lane], ga[24 + lane]};
            const Quaternion qb{gb[12 + lane], gb[16 + lane], gb[20 + lane], gb[24 + lane]};
            const float sigma = Dot(qa, qb) >= 0.0f ? 1.0f : -1.0f;
            Quaternion r = qb * (sigma * u) + qa * (1.0f - u);
            const float len = std::sqrt(Dot(r, r));
            r = len > 0.0f ? r * (1.0f / len) : Quaternion::Identity;
            t.mRot = r;
            const float c = contribution[bone];
            if (additive) {
                PoseWriteAdditive(pose, uint32_t(bone), t, c);
            } else {
                PoseWriteAbsolute(pose, uint32_t(bone), t, c);
                sum += c;
            }
        }
    }
    if (additive) pose.mContributionState = 0;
    else PoseSetCoverage(pose, sum);
}
