#pragma once
// CompressedVertexPositionKeys and CompressedVertexNormalKeys: load-only vertex-animation
// tracks whose keys are whole sample buffers (K3PositionBufferSample, K3NormalBufferSample).
// Key 0 is stored as a chain stream, every later key as an offsets stream from the key
// before (core/VertexDeltaStreams.h), V samples each, one after another. Evaluation keeps
// the two keys around the time and hands the result a private blended copy. The additive
// flag is not consulted.
//
// Stored form (LoadKeyData): u16 value byte count L, L bytes, u16 key count N, u16 sample
// count V, then a KeyTimeStream. The load walks every key once to check the bits (a track
// of fewer than two keys, streams that end early or break their layout, and more samples
// (keys x V) than its value bytes bound are refused: decoding costs by samples, and a run
// of zero-width codes is nearly free to store), then lets its buffers go: a loaded track
// holds its bits only. Playing keeps the two keys around the time and decodes forward, a
// seek back starting again from key 0. Main thread only.
#include <cstdint>

#include "anim/AnimationValueInterface.h"
#include "anim/KeyTimeStream.h"
#include "renderdevice/K3VertexBufferSample.h"

template <class Sample> class CompressedVertexKeys : public AnimationValueInterfaceBase {
public:
    MetaClassDescription* GetValueType() override { return ::GetMetaClassDescription<Sample>(); }
    bool LoadKeyData(KeyDataLoadContext& context, uint16_t param) override;
    bool ReadsKeyData() const override { return true; }
    // Writes ComputedValue<Sample>: the value buffer and the contribution only.
    void ComputeValue(void* result, PlaybackController* controller, float time, const float* contribution) override;

    uint16_t GetKeyCount() const { return mKeyCount; }
    const K3VertexSampleDataBase* GetCurrent() const { return mCurrent.get(); }
    const K3VertexSampleDataBase* GetNext() const { return mNext.get(); }

private:
    // Keys 0 and 1 into current and next; false when a buffer cannot be had or the bits
    // break their layout (the load's check).
    bool Restart();
    // current <- next; next <- the key after it.
    bool DecodeFollowingKey();
    // current and next hold keys key and key + 1, decoding forward (from key 0 when key
    // lies behind them or nothing is decoded); false without buffers.
    bool SeekKeys(uint16_t key);

    KeyTimeStream mTimes;
    KeyDataBuffer mValueBits;
    K3VertexSampleDataBasePtr mCurrent;
    K3VertexSampleDataBasePtr mNext;
    uint16_t mKeyCount = 0;
    uint16_t mVertexCount = 0;
    uint16_t mCurrentIndex = 0;
    bool mDecoded = false; // current and next hold keys mCurrentIndex and mCurrentIndex + 1
};

class CompressedVertexPositionKeys final : public CompressedVertexKeys<K3PositionBufferSample> {
public:
    MetaClassDescription* GetMetaClassDescription() override;
    GE_META_CLASS("CompressedVertexPositionKeys", 0);
};

class CompressedVertexNormalKeys final : public CompressedVertexKeys<K3NormalBufferSample> {
public:
    MetaClassDescription* GetMetaClassDescription() override;
    GE_META_CLASS("CompressedVertexNormalKeys", 0);
};
