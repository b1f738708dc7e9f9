#pragma once
// A variant type of the tests: a stated device size and effects that count their lives.
// Shared by the effect tests and the effect-binary fuzz harness.
#include "renderdevice/K3EffectBinary.h"

namespace effecttest {

// Lives of the test variant's effects.
struct EffectLives {
    int made = 0;
    int ended = 0;
};
inline EffectLives gLives;

class CountedEffect final : public K3Effect {
public:
    explicit CountedEffect(K3EffectBinary* binary) : K3Effect(binary) { ++gLives.made; }
    ~CountedEffect() override { ++gLives.ended; }
};

// A variant with a stated device size whose effects are counted. Stored: its base
// (platform and variance, in a block), then the size.
class TestEffectEntry final : public K3EffectBinaryData {
public:
    K3Effect* CreateEffect(K3EffectBinary& binary) override { return new CountedEffect(&binary); }
    int32_t GetByteSize() const override { return mByteSize; }
    MetaClassDescription* GetMetaClassDescription() const override {
        return ::GetMetaClassDescription<TestEffectEntry>();
    }

    int32_t mByteSize = 0;

    GE_META_CLASS("TestEffectEntry", 0) {
        GE_META_BASE(d, TestEffectEntry, K3EffectBinaryData);
        GE_META_MEMBER(d, TestEffectEntry, mByteSize, 0);
    }
};

// A new entry from its description (the binary deletes it the same way).
inline TestEffectEntry* NewTestEntry(int32_t platform, uint32_t variance, int32_t bytes) {
    auto* e = static_cast<TestEffectEntry*>(::GetMetaClassDescription<TestEffectEntry>()->NewObject());
    e->mPlatform = platform;
    e->mVariance = variance;
    e->mByteSize = bytes;
    return e;
}

} // namespace effecttest
