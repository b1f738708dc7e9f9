#pragma once
// CompressedPhonemeKeys: a load-only lip-sync track of PhonemeKey values, each held from
// its own time up to and including the next key's time (no blending). Stored form
// (LoadKeyData): the value byte count (one byte, or 255 and a 16-bit count), the value
// bits, then a KeyTimeStream. The value bits: a 32-bit header (N in bits 0-13, the sizes
// of the fade-in, hold, fade-out and target width fields, 3 bits each, WK - 1, 3 bits,
// and WP, 3 bits), then blocks of: the four widths, the block length K (WK bits), the
// range as a float, and max(K, 1) keys of a WP-bit phoneme index and four codes.
//
// The load decodes every key once and refuses bits that end early, widths above 31 and
// phoneme indices of 13 or more. GetSampleData hands out all keys (times 1e-6 late, modes
// eTangentFlat). Description "CompressedPhonemeKeys": the base class member only. Main
// thread only: evaluation changes the decoding state.
#include <cstdint>

#include "anim/AnimationValueInterface.h"
#include "anim/KeyTimeStream.h"
#include "anim/PhonemeKey.h"

class CompressedPhonemeKeys final : public AnimationValueInterfaceBase {
public:
    MetaClassDescription* GetValueType() override;
    MetaClassDescription* GetMetaClassDescription() override;
    bool LoadKeyData(KeyDataLoadContext& context, uint16_t param) override;
    bool ReadsKeyData() const override { return true; }
    // Writes ComputedValue<PhonemeKey>; the controller is not used.
    void ComputeValue(void* result, PlaybackController* controller, float time, const float* contribution) override;
    // N; fills each array that is not null (values: PhonemeKey[N]).
    int GetSampleData(float* times, int32_t* tangentModes, void* values) override;

    uint16_t GetKeyCount() const { return mKeyCount; }

    // The phoneme of stored index i (0..12): "AA", "EE", "I", "O", "U", "MM", "FV", "TH",
    // "LL", "NN", "SH", "Default", "Neutral".
    static Symbol PhonemeOf(uint32_t index);
    static constexpr uint32_t kPhonemeCount = 13;

    GE_META_CLASS("CompressedPhonemeKeys", 0);

private:
    void Restart();
    void DecodeNextKey();
    void ReadBlockHeader();

    KeyTimeStream mTimes;
    KeyDataBuffer mValueBits;
    int32_t mCurrentIndex = -1;
    int32_t mKeysInBlock = 0;
    PhonemeKey mCurrentKey;
    float mBlockRange = 0.0f;
    uint8_t mWidths[4] = {};
    uint8_t mBlockLength = 1;
    // From the header.
    uint16_t mKeyCount = 0;
    uint8_t mWidthFieldBits[4] = {};
    uint8_t mBlockLengthBits = 1;
    uint8_t mPhonemeBits = 0;
    bool mbBadData = false; // a width above 31 or a phoneme index of 13 or more was met
};
