#include "renderdevice/K3RenderStateBlock.h"

#include "meta/IntrinsicTypes.h"
#include "meta/SArray.h"

namespace {

using Layout = std::array<RenderStateFieldLayout, eRenderState_Count>;

constexpr Layout ComputeLayout() {
    Layout layout{};
    uint32_t word = 0, bit = 0;
    for (int i = 0; i < eRenderState_Count; ++i) {
        const uint32_t width = K3RenderStateBlock::kFieldWidths[i];
        if (bit + width > 32) {
            ++word;
            bit = 0;
        }
        const uint32_t ones = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
        layout[i] = {word, bit, ones << bit};
        bit += width;
    }
    return layout;
}

constexpr Layout kLayout = ComputeLayout();
static_assert(kLayout[eRenderState_DepthBoundsEnable].word < K3RenderStateBlock::kWordCount);

K3RenderStateBlock MakeDefault() {
    K3RenderStateBlock block;
    block.SetField(eRenderState_ZFunc, eCompare_LessEqual);
    block.SetField(eRenderState_CullMode, 1);
    block.SetField(eRenderState_SrcBlend, eBlend_One);
    block.SetField(eRenderState_ColorWriteMask, 15);
    return block;
}

bool ValidField(int32_t field) { return field >= 0 && field < eRenderState_Count; }

} // namespace

void K3RenderStateBlock::InitializeLayout() { (void)GetDefault(); }

const RenderStateFieldLayout& K3RenderStateBlock::GetLayout(int32_t field) { return kLayout[ValidField(field) ? field : 0]; }

const K3RenderStateBlock& K3RenderStateBlock::GetDefault() {
    static const K3RenderStateBlock sDefault = MakeDefault();
    return sDefault;
}

void K3RenderStateBlock::SetField(int32_t field, uint32_t value) {
    if (!ValidField(field)) return;
    const RenderStateFieldLayout& f = kLayout[field];
    mData[f.word] = (mData[f.word] & ~f.mask) | ((value << f.shift) & f.mask);
}

uint32_t K3RenderStateBlock::GetField(int32_t field) const {
    if (!ValidField(field)) return 0;
    const RenderStateFieldLayout& f = kLayout[field];
    return (mData[f.word] & f.mask) >> f.shift;
}

K3RenderStateBlock K3RenderStateBlock::Merge(const K3RenderStateBlock& base, const K3RenderStateBlock& over,
                                             const K3RenderStateBlock& mask) {
    K3RenderStateBlock out;
    for (int i = 0; i < kWordCount; ++i) out.mData[i] = (base.mData[i] & ~mask.mData[i]) | (over.mData[i] & mask.mData[i]);
    return out;
}

void K3RenderStateBlock::SetBlendMode(BlendMode mode) {
    struct Preset {
        bool alphaTest;
        uint32_t alphaFunc; // eCompare_Never: keep function and reference
        bool blend;
        uint32_t op, src, dest;
    };
    constexpr uint32_t kKeep = 0xFFFFFFFFu;
    constexpr uint32_t G = eCompare_Greater, LE = eCompare_LessEqual;
    // Indexed by mode; entries with blending off keep op and factors.
    static constexpr Preset kPresets[] = {
        {false, kKeep, false, kKeep, kKeep, kKeep},                                   // 0 Normal
        {false, kKeep, true, eBlendOp_Add, eBlend_SrcAlpha, eBlend_InvSrcAlpha},      // 1 Alpha
        {true, G, true, eBlendOp_Add, eBlend_SrcAlpha, eBlend_InvSrcAlpha},           // 2 Alpha Alpha Test
        {true, G, false, kKeep, kKeep, kKeep},                                        // 3 Alpha Test
        {true, LE, false, kKeep, kKeep, kKeep},                                       // 4 Inverse Alpha Test
        {false, kKeep, true, eBlendOp_Add, eBlend_One, eBlend_One},                   // 5 Add
        {false, kKeep, true, eBlendOp_Add, eBlend_DestColor, eBlend_Zero},            // 6 Multiply
        {false, kKeep, true, eBlendOp_Add, eBlend_Zero, eBlend_InvSrcColor},          // 7 Inverse Multiply
        {false, kKeep, true, eBlendOp_Add, eBlend_SrcAlpha, eBlend_One},              // 8 Alpha Add
        {false, kKeep, true, eBlendOp_RevSubtract, eBlend_SrcAlpha, eBlend_One},      // 9 Alpha Subtract
        {true, LE, true, eBlendOp_Add, eBlend_SrcAlpha, eBlend_InvSrcAlpha},          // 10
        {true, G, true, eBlendOp_Add, eBlend_One, eBlend_One},                        // 11
        {true, LE, true, eBlendOp_Add, eBlend_One, eBlend_One},                       // 12
        {true, G, true, eBlendOp_Add, eBlend_DestColor, eBlend_Zero},                 // 13
        {true, LE, true, eBlendOp_Add, eBlend_DestColor, eBlend_Zero},                // 14
    };
    const Preset& p = (mode >= 0 && mode <= eBlendMode_MultiplyInvAlphaTest) ? kPresets[mode] : kPresets[0];
    SetField(eRenderState_AlphaTestEnable, p.alphaTest ? 1 : 0);
    if (p.alphaFunc != kKeep) {
        SetField(eRenderState_AlphaFunc, p.alphaFunc);
        SetField(eRenderState_AlphaRef, 127);
    }
    SetField(eRenderState_AlphaBlendEnable, p.blend ? 1 : 0);
    if (p.op != kKeep) {
        SetField(eRenderState_BlendOp, p.op);
        SetField(eRenderState_SrcBlend, p.src);
        SetField(eRenderState_DestBlend, p.dest);
    }
}

uint32_t K3RenderStateBlock::GetAlphaFlag() const {
    auto readsAlpha = [this](int32_t field) {
        const uint32_t v = GetField(field);
        return v == eBlend_SrcAlpha || v == eBlend_InvSrcAlpha;
    };
    if (GetField(eRenderState_AlphaBlendEnable) &&
        (readsAlpha(eRenderState_SrcBlend) || readsAlpha(eRenderState_DestBlend) ||
         readsAlpha(eRenderState_SrcBlendAlpha) || readsAlpha(eRenderState_DestBlendAlpha)))
        return 128;
    return GetField(eRenderState_AlphaTestEnable) ? 128 : 0;
}

void K3RenderStateBlock::HashLayout(uint32_t& hash) {
    for (uint32_t width : kFieldWidths) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            hash *= 16777619u;
            hash ^= (width >> shift) & 0xFFu;
        }
    }
}

void K3RenderStateBlock::BuildMetaClass(MetaClassDescription& d) {
    // The words as the stored array type: same layout, three u32 in order.
    using StoredWords = SArray<MetaULong, kWordCount>;
    static_assert(sizeof(StoredWords) == sizeof(mData) && alignof(StoredWords) == alignof(decltype(mData)));
    GE_META_MEMBER_AS(d, K3RenderStateBlock, mData, StoredWords, 0);
    d.mLifecycle.mpNew = [] {
        void* block = EngineHeap::Alloc(sizeof(K3RenderStateBlock), 4);
        return block ? static_cast<void*>(new (block) K3RenderStateBlock(GetDefault())) : nullptr;
    };
    d.mLifecycle.mpConstruct = [](void* place) {
        if (place) new (place) K3RenderStateBlock(GetDefault());
    };
}
