#include "anim/CompressedPhonemeKeys.h"

#include "anim/AnimationMixerBase.h"
#include "anim/KeyDataLoadContext.h"
#include "anim/KeyedValueRoutines.h"
#include "anim/KeyframedValue.h"

namespace {
constexpr uint32_t kHeaderBits = 32;
} // namespace

Symbol CompressedPhonemeKeys::PhonemeOf(uint32_t index) {
    static const Symbol kTable[kPhonemeCount] = {Symbol("AA"), Symbol("EE"), Symbol("I"),  Symbol("O"),      Symbol("U"),
                                                 Symbol("MM"), Symbol("FV"), Symbol("TH"), Symbol("LL"),     Symbol("NN"),
                                                 Symbol("SH"), Symbol("Default"), Symbol("Neutral")};
    return index < kPhonemeCount ? kTable[index] : kTable[kPhonemeCount - 1];
}

MetaClassDescription* CompressedPhonemeKeys::GetValueType() { return ::GetMetaClassDescription<PhonemeKey>(); }

MetaClassDescription* CompressedPhonemeKeys::GetMetaClassDescription() {
    return ::GetMetaClassDescription<CompressedPhonemeKeys>();
}

void CompressedPhonemeKeys::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, CompressedPhonemeKeys, AnimationValueInterfaceBase);
}

bool CompressedPhonemeKeys::LoadKeyData(KeyDataLoadContext& context, uint16_t) {
    mKeyCount = 0;
    if (!context.ReadCountedBits(mValueBits) || !mTimes.Load(context) || mValueBits.GetSize() < kHeaderBits) return false;
    uint32_t header[7];
    static constexpr uint8_t kHeaderWidths[7] = {14, 3, 3, 3, 3, 3, 3};
    mValueBits.ReadFields(0, header, kHeaderWidths, 7);
    for (int i = 0; i < 4; ++i) mWidthFieldBits[i] = uint8_t(header[1 + i]);
    mBlockLengthBits = uint8_t(header[5] + 1);
    mPhonemeBits = uint8_t(header[6]);
    const uint16_t n = uint16_t(header[0]);
    // Each key is decoded once here, so playing can never meet bits outside the format.
    mKeyCount = n;
    mValueBits.ClearOverrun();
    mbBadData = false;
    Restart();
    for (uint32_t i = 0; i < n; ++i) DecodeNextKey();
    const bool good = !mValueBits.Overrun() && !mbBadData && mTimes.Check(n);
    Restart();
    if (!good) mKeyCount = 0;
    return good;
}

void CompressedPhonemeKeys::Restart() {
    mCurrentIndex = -1;
    mValueBits.SetPosition(kHeaderBits);
    mKeysInBlock = 0;
    mBlockLength = 1;
}

void CompressedPhonemeKeys::ReadBlockHeader() {
    for (int i = 0; i < 4; ++i) {
        uint32_t width = mValueBits.ReadBits(mWidthFieldBits[i]);
        if (width > 31u) {
            mbBadData = true;
            width = 0;
        }
        mWidths[i] = uint8_t(width);
    }
    mBlockLength = uint8_t(mValueBits.ReadBits(mBlockLengthBits));
    mBlockRange = mValueBits.ReadFloat32();
    mKeysInBlock = 0;
}

void CompressedPhonemeKeys::DecodeNextKey() {
    ++mCurrentIndex;
    ++mKeysInBlock;
    if (mCurrentIndex >= int32_t(mKeyCount)) {
        mCurrentIndex = mKeyCount; // past the end the last key stays
        return;
    }
    if (mKeysInBlock >= mBlockLength) ReadBlockHeader();
    const uint32_t index = mValueBits.ReadBits(mPhonemeBits);
    if (index >= kPhonemeCount) mbBadData = true;
    uint32_t codes[4];
    mValueBits.SetPosition(mValueBits.ReadFields(mValueBits.GetPosition(), codes, mWidths, 4));
    const double range = mBlockRange;
    auto scaled = [&](int i, double whenZero) {
        return mWidths[i] ? float(range * codes[i] / double((uint64_t(1) << mWidths[i]) - 1u)) : float(whenZero);
    };
    mCurrentKey.mPhoneme = PhonemeOf(index);
    mCurrentKey.mFadeInTime = scaled(0, range);
    mCurrentKey.mHoldTime = scaled(1, 0.0);
    mCurrentKey.mFadeOutTime = scaled(2, range);
    mCurrentKey.mTargetContribution = mWidths[3] ? float(codes[3] / double((uint64_t(1) << mWidths[3]) - 1u)) : 1.0f;
}

void CompressedPhonemeKeys::ComputeValue(void* result, PlaybackController*, float time, const float* contribution) {
    if (!result) return;
    auto& r = *static_cast<ComputedValue<PhonemeKey>*>(result);
    if (HasFlags(eValueListDirty)) AnimationMixer_SortValuesIfNonNull(this);
    const bool additive = HasFlags(eValueAdditive);
    if (mKeyCount == 0) {
        KeyedWriteEmpty(r, additive);
        return;
    }
    const int32_t s = mTimes.Seek(time, mKeyCount).mIndex;
    if (s < mCurrentIndex) Restart();
    while (mCurrentIndex < s) DecodeNextKey();
    KeyedWriteResult(r, mCurrentKey, contribution ? *contribution : 1.0f, additive);
}

int CompressedPhonemeKeys::GetSampleData(float* times, int32_t* tangentModes, void* values) {
    const uint32_t n = mKeyCount;
    if (times) mTimes.DecodeAll(times, n);
    if (tangentModes)
        for (uint32_t i = 0; i < n; ++i) tangentModes[i] = eTangentFlat;
    if (auto* keys = static_cast<PhonemeKey*>(values)) {
        Restart();
        for (uint32_t i = 0; i < n; ++i) {
            DecodeNextKey();
            keys[i] = mCurrentKey;
        }
    }
    return int(n);
}
