#include "renderdevice/K3SamplerStateBlock.h"

#include "meta/IntrinsicTypes.h"

namespace {

constexpr SamplerStateFieldLayout kLayout[eSamplerState_Count] = {
    {0, 0xFu << 0}, {4, 0xFu << 4}, {8, 0x1u << 8}, {9, 0xFu << 9}, {13, 0x1u << 13}};

bool ValidField(int32_t field) { return field >= 0 && field < eSamplerState_Count; }

} // namespace

const SamplerStateFieldLayout& K3SamplerStateBlock::GetLayout(int32_t field) { return kLayout[ValidField(field) ? field : 0]; }

void K3SamplerStateBlock::SetField(int32_t field, uint32_t value) {
    if (!ValidField(field)) return;
    mData = (mData & ~kLayout[field].mask) | ((value << kLayout[field].shift) & kLayout[field].mask);
}

uint32_t K3SamplerStateBlock::GetField(int32_t field) const {
    if (!ValidField(field)) return 0;
    return (mData & kLayout[field].mask) >> kLayout[field].shift;
}

K3SamplerStateBlock K3SamplerStateBlock::Merge(const K3SamplerStateBlock& base, const K3SamplerStateBlock& over,
                                               const K3SamplerStateBlock& mask) {
    return K3SamplerStateBlock((base.mData & ~mask.mData) | (over.mData & mask.mData));
}

void K3SamplerStateBlock::BuildMetaClass(MetaClassDescription& d) { GE_META_MEMBER(d, K3SamplerStateBlock, mData, 0); }
