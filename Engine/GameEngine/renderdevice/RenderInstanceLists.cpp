#include "renderdevice/RenderInstanceLists.h"

#include <algorithm>

#include "renderdevice/K3EffectBinary.h"
#include "renderdevice/RenderFrameHeap.h"

namespace {

// Takes the effect's pass count and draws the ranges; the device effect's driver replaces it.
class RangeOnlyEffectDriver : public RenderEffectDriver {
public:
    int32_t GetPassCount(K3Effect& effect) override { return effect.GetPassCount(); }
    void BeginPass(K3Effect&, int32_t) override {}
    void Draw(K3Effect&, const RenderInstance& instance) override { instance.DrawRanges(); }
    void EndPass(K3Effect&) override {}
    void UnbindAll(K3Effect&) override {}
    void ForgetAppliedGroups() override {}
};

RangeOnlyEffectDriver gRangeOnlyEffectDriver;
RenderEffectDriver* gRenderEffectDriver = &gRangeOnlyEffectDriver;

} // namespace

RenderEffectDriver& GetRenderEffectDriver() {
    return *gRenderEffectDriver;
}

void SetRenderEffectDriver(RenderEffectDriver* driver) {
    gRenderEffectDriver = driver ? driver : &gRangeOnlyEffectDriver;
}

RenderInstanceLists::RenderInstanceLists() {
    mEndMarker.mRenderState = K3RenderStateBlock();
}

void RenderInstanceLists::Reset() {
    Clear(kAllPasses);
}

void RenderInstanceLists::Clear(uint32_t passMask) {
    for (int32_t p = 0; p < kPassCount; ++p) {
        if (!(passMask & (1u << p))) continue;
        mpHeads[size_t(p)] = nullptr;
        mpSorted[size_t(p)] = nullptr;
        mCounts[size_t(p)] = 0;
        mSortedCounts[size_t(p)] = 0;
    }
}

void RenderInstanceLists::Push(int32_t pass, RenderInstance* instance) {
    if (!instance || !IsPass(pass)) return;
    instance->mpNext = mpHeads[size_t(pass)];
    mpHeads[size_t(pass)] = instance;
    ++mCounts[size_t(pass)];
}

uint32_t RenderInstanceLists::CountInstances(uint32_t passMask) const {
    uint32_t count = 0;
    for (int32_t p = 0; p < kPassCount; ++p)
        if (passMask & (1u << p)) count += mCounts[size_t(p)];
    return count;
}

void RenderInstanceLists::SortPasses(uint32_t passMask) {
    for (int32_t p = 0; p < kPassCount; ++p)
        if (passMask & (1u << p)) SortPass(p);
}

void RenderInstanceLists::DrawPasses(uint32_t passMask) {
    DrawPasses(passMask, GetRenderEffectDriver());
}

void RenderInstanceLists::DrawPasses(uint32_t passMask, RenderEffectDriver& driver) {
    for (int32_t p = 0; p < kPassCount; ++p)
        if (passMask & (1u << p)) DrawPass(p, driver);
}

void RenderInstanceLists::SortPass(int32_t pass) {
    if (!IsPass(pass)) return;
    const uint32_t n = mCounts[size_t(pass)];
    if (n == 0) return;
    auto** sorted = static_cast<RenderInstance**>(GetRenderFrameHeap().Alloc(
        sizeof(RenderInstance*) * (size_t(n) + 1), alignof(RenderInstance*)));
    if (!sorted) {
        NoteRenderFrameHeapFailure();
        mpSorted[size_t(pass)] = nullptr;
        mSortedCounts[size_t(pass)] = 0;
        return;
    }
    // Newest first in the list, so filling from the back leaves the array in push order.
    sorted[n] = &mEndMarker;
    uint32_t i = n;
    for (RenderInstance* r = mpHeads[size_t(pass)]; r && i > 0; r = r->mpNext)
        sorted[--i] = r;
    std::sort(sorted, sorted + n, [](const RenderInstance* a, const RenderInstance* b) {
        return a->mSortKey < b->mSortKey;
    });
    mpSorted[size_t(pass)] = sorted;
    mSortedCounts[size_t(pass)] = n;
}

void RenderInstanceLists::DrawPass(int32_t pass, RenderEffectDriver& driver) {
    if (!IsPass(pass) || mCounts[size_t(pass)] == 0) return;
    RenderInstance* const* sorted = mpSorted[size_t(pass)];
    const uint32_t n = mSortedCounts[size_t(pass)];
    if (!sorted) return;
    // Whatever drew before these lists left its blocks applied.
    driver.ForgetAppliedGroups();
    for (uint32_t start = 0; start < n;) {
        K3Effect* effect = sorted[start]->mpEffect;
        uint32_t end = start + 1;
        while (end < n && sorted[end]->mpEffect == effect)
            ++end;
        if (effect) {
            // Every pass of the effect over its whole run before the next pass.
            const int32_t passes = driver.GetPassCount(*effect);
            for (int32_t p = 0; p < passes; ++p) {
                driver.BeginPass(*effect, p);
                for (uint32_t i = start; i < end; ++i)
                    driver.Draw(*effect, *sorted[i]);
                driver.EndPass(*effect);
                driver.ForgetAppliedGroups();
            }
            driver.UnbindAll(*effect);
        }
        start = end;
    }
}
