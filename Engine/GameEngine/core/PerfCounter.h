#pragma once
// Named performance counters ("GameEngine::Loop", "Rendering"): each sums the cycles of
// the samples given to it. Only for measuring; nothing in the engine reads them back.
#include <atomic>
#include <cstdint>

#include "core/String.h"

class PerfCounter {
public:
    // The counter of that name (case-sensitive), made on first use; it lives until the
    // program ends. Null for a null name.
    static PerfCounter* Get(const char* name);

    void AddSample(uint64_t cycles);
    uint64_t GetTotalCycles() const { return mTotalCycles.load(std::memory_order_relaxed); }
    uint64_t GetSampleCount() const { return mSamples.load(std::memory_order_relaxed); }
    void Reset();
    const String& GetName() const { return mName; }

    // Adds the cycles of its lifetime to a counter (none when null).
    class Scope {
    public:
        explicit Scope(PerfCounter* counter);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        PerfCounter* mpCounter;
        uint64_t mStart;
    };

    explicit PerfCounter(const char* name) : mName(name) {}

private:
    String mName;
    std::atomic<uint64_t> mTotalCycles{0};
    std::atomic<uint64_t> mSamples{0};
};
