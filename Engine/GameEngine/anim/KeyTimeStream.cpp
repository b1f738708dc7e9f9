#include "anim/KeyTimeStream.h"

#include <algorithm>

#include "anim/KeyDataLoadContext.h"
#include "core/KeyQuantize.h"

namespace {
constexpr float kRangeTable[7] = {0.1f, 1.0f / 6.0f, 1.0f / 3.0f, 0.5f, 2.0f / 3.0f, 1.0f, 2.0f};
constexpr float kFrame = 1.0f / 30.0f;
constexpr uint32_t kFloatRanges = 7;
} // namespace

bool KeyTimeStream::Load(KeyDataLoadContext& context) {
    uint32_t byteCount = 0;
    if (!context.ReadByteCount(byteCount)) return false;
    const uint8_t* bytes = context.ReadBytes(byteCount);
    if (!bytes) return false;
    mBits.Attach(bytes, byteCount);
    Reset();
    Advance(1);
    mPreviousTime = mCurrentTime;
    return true;
}

void KeyTimeStream::Reset() {
    mKeyIndex = -1;
    mStep = kFrame;
    mBits.SetPosition(kHeaderBits);
    mKeysLeft = 1;
    mPreviousTime = -kFrame;
    mCurrentTime = -kFrame;
}

// The header is taken from the first word each time, as the stored form allows any block
// to be read after a restart.
void KeyTimeStream::ReadBlockHeader() {
    uint32_t header[4];
    static constexpr uint8_t kHeaderWidths[4] = {3, 3, 4, 3};
    mBits.ReadFields(0, header, kHeaderWidths, 4);
    const uint32_t widthBits = header[0], countBits = header[1] + 1u, rangeBits = header[2], table = header[3];
    mbSignedSteps = mBits.ReadBit();
    uint32_t width = mBits.ReadBits(widthBits);
    if (width > 31u) {
        mbBadWidth = true;
        width = 0;
    }
    mStepWidth = uint8_t(width);
    mKeysLeft = uint8_t(mBits.ReadBits(countBits));
    if (mStepWidth > 0)
        mBlockRange = table == kFloatRanges ? mBits.ReadFloat32()
                                            : DequantizeUnit(mBits.ReadBits(rangeBits), rangeBits, kRangeTable[table]);
}

void KeyTimeStream::Advance(uint32_t keyCount) {
    if (++mKeyIndex >= int32_t(keyCount)) {
        mKeyIndex = int32_t(keyCount);
        return;
    }
    if (--mKeysLeft == 0) ReadBlockHeader();
    const uint32_t code = mBits.ReadBits(mStepWidth);
    const float s = DequantizeCentered(code, mStepWidth, mBlockRange, mbSignedSteps);
    mStep = mbSignedSteps ? mStep + s : s;
    mCurrentTime += mStep;
}

void KeyTimeStream::DecodeAll(float* out, uint32_t keyCount) {
    Reset();
    Advance(keyCount);
    mPreviousTime = mCurrentTime;
    for (uint32_t i = 0; i < keyCount; ++i) {
        out[i] = mCurrentTime + 0.000001f;
        mPreviousTime = mCurrentTime;
        Advance(keyCount);
    }
}

KeyTimeStream::Segment KeyTimeStream::Seek(float time, uint32_t keyCount) {
    if (time < mPreviousTime) {
        if (mKeyIndex > 0) {
            Reset();
            Advance(keyCount);
            mPreviousTime = mCurrentTime;
        }
        if (time <= mPreviousTime) return {0, mPreviousTime, mCurrentTime};
    }
    while (mKeyIndex < int32_t(keyCount) && !(time >= mPreviousTime && time <= mCurrentTime)) {
        mPreviousTime = mCurrentTime;
        Advance(keyCount);
    }
    return {mKeyIndex > 0 ? mKeyIndex - 1 : 0, mPreviousTime, mCurrentTime};
}

float KeyTimeStream::Segment::ParameterAt(float time) const {
    const float since = std::max(time - mStart, 0.0f);
    return mEnd != mStart ? since / (mEnd - mStart) : std::min(since, 1.0f);
}

bool KeyTimeStream::Check(uint32_t keyCount) {
    mBits.ClearOverrun();
    mbBadWidth = false;
    if (keyCount > 0 && mBits.GetSize() < kHeaderBits) return false;
    Reset();
    for (uint32_t i = 0; i < keyCount; ++i) Advance(keyCount);
    const bool good = !mBits.Overrun() && !mbBadWidth;
    // Back on key 0 as the load left it (a stream of no keys reads its first block as well).
    Reset();
    Advance(keyCount > 0 ? keyCount : 1);
    mPreviousTime = mCurrentTime;
    mBits.ClearOverrun();
    return good;
}
