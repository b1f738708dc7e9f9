#pragma once
// KeyTimeStream: the key times of one compressed value, stored as quantised time steps in
// blocks. Stored form: a byte count (one byte, or 255 and a 16-bit count), then the bits:
// a 13-bit header (W_D 3, W_K - 1 3, W_R 4, range-table index I 3; I = 7 stores each
// block's range as a float), then blocks of: signed flag 1, step width D (W_D bits), key
// count K (W_K bits, 0 meaning 256), the range (only when D > 0) and one D-bit step code
// per key. Times decode forward; seeking back restarts at key 0. Main thread only.
#include <cstdint>

#include "core/KeyDataBuffer.h"

struct KeyDataLoadContext;

class KeyTimeStream {
public:
    // The segment found by Seek: its first key's index and its start and end times.
    struct Segment {
        int32_t mIndex = 0;
        float mStart = 0.0f;
        float mEnd = 0.0f;
        // Where time lies in the segment: max(time - start, 0) / (end - start), or
        // min(max(time - start, 0), 1) when both ends are equal (past the last key).
        float ParameterAt(float time) const;
    };

    // Reads the byte count and the bits into the context's block, then stands on key 0.
    // False when the stream or the block runs out.
    bool Load(KeyDataLoadContext& context);
    // Back before key 0: step 1/30, times -1/30, position behind the header.
    void Reset();
    // Moves to the next of keyCount keys; at the end the times stay.
    void Advance(uint32_t keyCount);
    // The keyCount times, each 1e-6 later than decoded, into out.
    void DecodeAll(float* out, uint32_t keyCount);
    // The segment holding time (see the stored form); keyCount > 0.
    Segment Seek(float time, uint32_t keyCount);
    // Whether keyCount keys decode within the bits and the format's widths; the stream is
    // left on key 0.
    bool Check(uint32_t keyCount);

    float GetPreviousTime() const { return mPreviousTime; }
    float GetCurrentTime() const { return mCurrentTime; }
    int32_t GetKeyIndex() const { return mKeyIndex; }
    const KeyDataBuffer& GetBits() const { return mBits; }

    static constexpr uint32_t kHeaderBits = 13;

private:
    void ReadBlockHeader();

    KeyDataBuffer mBits;
    float mPreviousTime = 0.0f;
    float mCurrentTime = 0.0f;
    float mStep = 0.0f;
    int32_t mKeyIndex = -1;
    float mBlockRange = 0.0f;
    uint8_t mStepWidth = 0;
    uint8_t mKeysLeft = 0;
    bool mbSignedSteps = false;
    bool mbBadWidth = false; // a step width above 31 was met
};
