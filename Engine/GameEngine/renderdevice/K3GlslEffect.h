#pragma once
// The effect on the device: passes with their vertex and pixel shaders, the constant
// register (or sampler stage) of every parameter id per stage, the upload ranges of the
// seven parameter groups, the sampler bits forced on textures, and the render state each
// pass imposes. Every constant goes to a device-wide shadow bank first and is uploaded per
// parameter group, only for groups whose block key changed; textures, sampler states,
// declaration, streams and indices are set only on change, through device-wide caches.
// Main thread only (the banks and caches assume one caller).
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Direct3D9.h"
#include "core/Matrix4.h"
#include "renderdevice/EffectParameters.h"
#include "renderdevice/K3EffectBinary.h"
#include "renderdevice/K3RenderStateBlock.h"
#include "renderdevice/K3SamplerStateBlock.h"

class K3GlslEffect;
class K3Texture_D3D;
class K3VertexArray;

constexpr int32_t kEffectConstantRegisters = 512;
constexpr int32_t kEffectSamplerStages = 16;

// One run of primitives of a draw.
struct K3EffectBatch {
    uint16_t mStart = 0;
    uint16_t mCount = 0;
    uint16_t mPrimitiveType = 0; // Direct3D's numbers, 1 point list .. 6 triangle fan
};

// What a draw hands the effect.
struct K3EffectDraw {
    std::array<const void*, kEffectParameterGroupCount> mpParameterBlocks{};
    // A block's key; a group is applied again only when its key changes.
    std::array<uint64_t, kEffectParameterGroupCount> mParameterKeys{};
    K3RenderStateBlock mStateBlock = K3RenderStateBlock::GetDefault();
    const K3EffectBatch* mpBatches = nullptr;
    int32_t mBatchCount = 0;
    K3VertexArray* mpVertexArray = nullptr;
    uint16_t mMinIndex = 0;
    uint16_t mMaxIndex = 0;
};

// Fills one parameter group: (effect, the pass's used ids, the draw's block, the block the
// previous draw of the pass applied, or null after a pass change).
using EffectParameterGroupHandler = void (*)(K3GlslEffect& effect, const K3EffectParameters& used,
                                             const void* block, const void* previous);
// An unset handler (null) uploads nothing for its group. The scene renderer installs its
// groups' handlers as the defaults (render/DeviceSceneHooks.h): camera, object, material,
// texture map, lighting, shadow and screen.
void SetEffectParameterGroupHandler(int32_t group, EffectParameterGroupHandler handler);
// The group's handler now and after every ResetEffectDeviceStateForTest.
void SetEffectParameterGroupDefault(int32_t group, EffectParameterGroupHandler handler);
EffectParameterGroupHandler GetEffectParameterGroupHandler(int32_t group);
// The draw loops call this whenever they change pass or effect.
void ClearEffectParameterGroupCaches();
// A device creation or reset: no texture, sampler state, vertex array or group is known to
// be bound any more.
void ResetEffectDeviceCaches();
// A texture or vertex array that goes (or whose device objects change) leaves the caches,
// so a later object at the same address is never taken for it.
void ForgetEffectTexture(const K3Texture_D3D* texture);
void ForgetEffectVertexArray(const K3VertexArray* array);

// The device-wide shadow banks.
struct EffectConstantBanks {
    float mVertex[kEffectConstantRegisters][4] = {};
    float mPixel[kEffectConstantRegisters][4] = {};
    bool mbVertexDirty = false;
    bool mbPixelDirty = false;
};
const EffectConstantBanks& GetEffectConstantBanks();
// The texture the cache holds for a sampler stage (null: none known).
const K3Texture_D3D* GetEffectStageTexture(int32_t stage);
// Banks zero and clean, caches empty, handlers back to their start (tests only).
void ResetEffectDeviceStateForTest();

class K3GlslEffect : public K3Effect {
public:
    struct GroupRange {
        int32_t mStart = 0;
        int32_t mCount = 0;
    };
    struct Pass {
        Pass();
        std::unique_ptr<plat::d3d9::VertexShader> mpVertexShader;
        std::unique_ptr<plat::d3d9::PixelShader> mpPixelShader;
        uint32_t mStreamMask = 0;
        // Register (sampler stage for a texture id) per id; -1 when the stage does not use it.
        std::array<int32_t, kEffectParameterCount> mVertexRegisters;
        std::array<int32_t, kEffectParameterCount> mPixelRegisters;
        std::array<GroupRange, kEffectParameterGroupCount> mVertexRanges{};
        std::array<GroupRange, kEffectParameterGroupCount> mPixelRanges{};
        K3RenderStateBlock mStateBlock = K3RenderStateBlock::GetDefault();
        K3RenderStateBlock mStateMask = K3RenderStateBlock::GetDefault();
        K3EffectParameters mUsedParameters;
        uint32_t mNeededGroups = 0;
    };

    K3GlslEffect(K3EffectBinary* binary, int32_t effectType, uint32_t variance, uint32_t features);
    ~K3GlslEffect() override;

    // ---- building
    Pass& AddPass();
    // Both stages' group ranges of a pass from its registers. False when a constant's
    // registers end past the bank or a texture's sampler stage is 16 or more: the pass
    // cannot be drawn.
    static bool ComputeGroupRanges(Pass& pass, int32_t platform);
    // Drops every pass (their shaders go with them).
    void ClearPasses();
    // Forced sampler bits for a texture id (64..106; others are ignored).
    void SetSamplerOverride(int32_t id, K3SamplerStateBlock value, K3SamplerStateBlock mask);
    void ClearSamplerOverrides();

    // ---- drawing
    int32_t GetPassCount() const override { return int32_t(mPasses.size()); }
    void BeginPass(int32_t index) override;
    void EndPass() override;
    void Draw(const K3EffectDraw& draw) override;
    void UnbindAll() override;

    // Constant setters: the value goes to the vertex bank at the id's vertex register and to
    // the pixel bank at its pixel register, setting that bank's dirty flag; false (nothing
    // written) when the current pass uses the id in neither stage. What would pass the end
    // of a bank is not written.
    bool SetVectorParameter(int32_t id, const float value[4]);
    bool SetFloatParameter(int32_t id, float value);
    bool SetMatrixParameter(int32_t id, const Matrix4& value);
    bool SetMatrixArrayParameter(int32_t id, int32_t count, const Matrix4* values);
    bool SetVectorArrayParameter(int32_t id, int32_t count, const float (*values)[4]);
    // Binds the texture at the id's sampler stage in each stage that uses it; false when none.
    bool SetTextureParameter(int32_t id, K3Texture_D3D* texture);
    void SetSamplerTexture(int32_t id, int32_t stage, K3Texture_D3D* texture);

    void BeginParameterGroup(int32_t group);
    void UploadParameterGroup();
    // Applies every needed group whose key changed; true when one did.
    bool ApplyParameterGroups(const K3EffectDraw& draw, const K3EffectParameters& used, uint32_t needed);

    uint32_t GetFeatures() const { return mFeatures; }
    const Pass* GetPass(int32_t index) const;
    const Pass* GetCurrentPass() const { return mpCurrentPass; }
    uint32_t GetBoundSamplerMask() const { return mBoundSamplerMask; }
    K3SamplerStateBlock GetSamplerOverrideValue(int32_t id) const;
    K3SamplerStateBlock GetSamplerOverrideMask(int32_t id) const;

private:
    static constexpr int32_t kOverrideCount = kEffectParameterLastTexture - kEffectParameterFirstTexture + 1;

    bool WriteRegisters(int32_t id, const float* values, int32_t registers);

    uint32_t mFeatures;
    std::vector<std::unique_ptr<Pass>> mPasses;
    std::array<uint32_t, kOverrideCount> mOverrideValues;
    std::array<uint32_t, kOverrideCount> mOverrideMasks;
    Pass* mpCurrentPass = nullptr;
    const GroupRange* mpSelectedVertexRange = nullptr;
    const GroupRange* mpSelectedPixelRange = nullptr;
    uint32_t mBoundSamplerMask = 0;
    int32_t mBoundStreamCount = 0;
};

// Sends (x, y, z, w) to parameter id when the effect uses it: the parameter-block handlers'
// one way to fill a vector constant.
inline void SetVectorParameterIfUsed(K3GlslEffect& effect, const K3EffectParameters& used, int32_t id, float x,
                                     float y, float z, float w) {
    if (!used.Contains(id)) return;
    const float v[4] = {x, y, z, w};
    effect.SetVectorParameter(id, v);
}
