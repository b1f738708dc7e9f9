#include "renderdevice/DeviceEffectDriver.h"

#include <vector>

#include "renderdevice/K3EffectBinary.h"
#include "renderdevice/K3GlslEffect.h"

namespace {

class DeviceEffectDriver : public RenderEffectDriver {
public:
    int32_t GetPassCount(K3Effect& effect) override { return effect.GetPassCount(); }
    void BeginPass(K3Effect& effect, int32_t pass) override { effect.BeginPass(pass); }

    void Draw(K3Effect& effect, const RenderInstance& instance) override {
        K3EffectDraw draw;
        for (size_t g = 0; g < draw.mpParameterBlocks.size(); ++g) {
            draw.mpParameterBlocks[g] = instance.mpParamBlocks[g];
            draw.mParameterKeys[g] = instance.mParamKeys[g];
        }
        draw.mStateBlock = instance.mRenderState;
        draw.mpVertexArray = instance.mpVertexArray;
        draw.mMinIndex = instance.mMinVertex;
        draw.mMaxIndex = instance.mMaxVertex;
        // Kept between draws so a frame's draws reuse one buffer.
        mBatches.clear();
        for (const RenderDrawRange* r = instance.mpDrawRanges; r; r = r->mpNext)
            mBatches.push_back(K3EffectBatch{r->mStart, r->mPrimitiveCount, r->mPrimitiveType});
        draw.mpBatches = mBatches.data();
        draw.mBatchCount = int32_t(mBatches.size());
        effect.Draw(draw);
    }

    void EndPass(K3Effect& effect) override { effect.EndPass(); }
    void UnbindAll(K3Effect& effect) override { effect.UnbindAll(); }
    void ForgetAppliedGroups() override { ClearEffectParameterGroupCaches(); }

private:
    std::vector<K3EffectBatch> mBatches;
};

} // namespace

RenderEffectDriver& GetDeviceEffectDriver() {
    static DeviceEffectDriver driver;
    return driver;
}
