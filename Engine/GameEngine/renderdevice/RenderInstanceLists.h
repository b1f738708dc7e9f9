#pragma once
// Render-instance lists: ten passes, each a list of render instances pushed during a frame
// (newest first), sorted by key into an array in the render frame heap and drawn pass by
// pass. Drawing runs each effect's passes over the consecutive instances that share it: an
// effect with three passes over four instances draws pass 0 over all four, then pass 1, then
// pass 2. A pass outside 0..9 is ignored by every operation. One set per scene, one per
// shadow pass, and temporary ones of the frame's driver; everything they point to is in the
// frame heap, so they free nothing. Main thread only.
#include <array>
#include <cstdint>

#include "renderdevice/RenderInstance.h"

class K3Effect;

// How the lists drive an effect. The device effect implements it; tests record the calls.
class RenderEffectDriver {
public:
    virtual ~RenderEffectDriver() = default;
    virtual int32_t GetPassCount(K3Effect& effect) = 0;
    virtual void BeginPass(K3Effect& effect, int32_t pass) = 0;
    // Applies the instance's blocks and state and draws its ranges.
    virtual void Draw(K3Effect& effect, const RenderInstance& instance) = 0;
    virtual void EndPass(K3Effect& effect) = 0;
    virtual void UnbindAll(K3Effect& effect) = 0;
    // Forgets the parameter blocks applied last, so the next draw applies every group.
    virtual void ForgetAppliedGroups() = 0;
};

// The driver DrawPasses uses when given none. The default one takes each effect's pass
// count and draws each instance's ranges; SetRenderEffectDriver (null: back to the default)
// puts the device effect's in its place.
RenderEffectDriver& GetRenderEffectDriver();
void SetRenderEffectDriver(RenderEffectDriver* driver);

class RenderInstanceLists {
public:
    static constexpr int32_t kPassCount = 10;
    static constexpr uint32_t kAllPasses = (1u << kPassCount) - 1;

    RenderInstanceLists();

    // Every pass empty.
    void Reset();
    // The passes of the mask (bit i: pass i) empty; the others keep their instances.
    void Clear(uint32_t passMask);
    // Puts instance at the head of the pass. A null instance (the frame heap ran out) or a
    // pass outside 0..9 is skipped.
    void Push(int32_t pass, RenderInstance* instance);
    // The instances pushed into the passes of the mask.
    uint32_t CountInstances(uint32_t passMask) const;
    // For passes 0..9 of the mask, in order: sorts (draws) each pass that has instances. A
    // pass is drawn as it was last sorted; one never sorted draws nothing.
    void SortPasses(uint32_t passMask);
    void DrawPasses(uint32_t passMask);
    void DrawPasses(uint32_t passMask, RenderEffectDriver& driver);
    void SortPass(int32_t pass);
    void DrawPass(int32_t pass, RenderEffectDriver& driver);

    RenderInstance* GetHead(int32_t pass) const {
        return IsPass(pass) ? mpHeads[size_t(pass)] : nullptr;
    }
    // The sorted array of the pass (its count instances, then the end marker), or null
    // before sorting.
    RenderInstance* const* GetSorted(int32_t pass) const {
        return IsPass(pass) ? mpSorted[size_t(pass)] : nullptr;
    }
    uint32_t GetCount(int32_t pass) const { return IsPass(pass) ? mCounts[size_t(pass)] : 0u; }
    const RenderInstance& GetEndMarker() const { return mEndMarker; }

private:
    static bool IsPass(int32_t pass) { return pass >= 0 && pass < kPassCount; }

    std::array<RenderInstance*, kPassCount> mpHeads{};
    std::array<RenderInstance**, kPassCount> mpSorted{};
    std::array<uint32_t, kPassCount> mCounts{};
    // Instances in each sorted array (later pushes are not in it until sorted again).
    std::array<uint32_t, kPassCount> mSortedCounts{};
    // Follows the last instance of every sorted array: key 0, no effect, an all-zero render
    // state.
    RenderInstance mEndMarker;
};
