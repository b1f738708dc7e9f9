// The device effect: passes, shadow banks, group uploads, texture and sampler caches, draws.
#include "renderdevice/K3GlslEffect.h"

#include <algorithm>
#include <cstring>

#include "renderdevice/K3Texture.h"
#include "renderdevice/K3VertexArray.h"
#include "renderdevice/RenderDevice.h"
#include "renderdevice/VertexDeclarations.h"

namespace d3d = plat::d3d9;

namespace {

constexpr uint32_t kUnknownSamplerWord = 0xFFFFFFFFu;

// The handlers a reset of the device state starts from.
std::array<EffectParameterGroupHandler, kEffectParameterGroupCount>& EffectDefaultHandlers() {
    static std::array<EffectParameterGroupHandler, kEffectParameterGroupCount> defaults{};
    return defaults;
}

// What every effect shares: one device.
struct EffectDeviceState {
    EffectConstantBanks banks;
    std::array<const K3Texture_D3D*, kEffectSamplerStages> textures{};
    std::array<uint32_t, kEffectSamplerStages> samplerWords;
    const K3VertexArray* vertexArray = nullptr;
    uint32_t vertexArrayMask = 0;
    std::array<uint64_t, kEffectParameterGroupCount> groupKeys{};
    std::array<const void*, kEffectParameterGroupCount> groupBlocks{};
    std::array<EffectParameterGroupHandler, kEffectParameterGroupCount> handlers = EffectDefaultHandlers();

    EffectDeviceState() {
        samplerWords.fill(kUnknownSamplerWord);
    }
};

EffectDeviceState& EffectDevice() {
    static EffectDeviceState state;
    return state;
}

bool EffectIdInRange(int32_t id) { return id >= 0 && id < kEffectParameterCount; }
bool EffectIsTextureId(int32_t id) { return id >= kEffectParameterFirstTexture && id <= kEffectParameterLastTexture; }

// The group of an id; -1 for none.
int32_t EffectGroupOf(int32_t id) {
    for (int32_t g = 0; g < kEffectParameterGroupCount; ++g)
        if (GetEffectParameterGroup(g).Contains(id)) return g;
    return -1;
}

// One stage's ranges; false for a constant ending past the bank or a stage of 16 or more.
bool EffectStageRanges(const std::array<int32_t, kEffectParameterCount>& registers,
                       std::array<K3GlslEffect::GroupRange, kEffectParameterGroupCount>& ranges, int32_t platform) {
    std::array<int32_t, kEffectParameterGroupCount> low, high;
    low.fill(INT32_MAX);
    high.fill(-1);
    for (int32_t id = 0; id < kEffectParameterCount; ++id) {
        const int32_t r = registers[size_t(id)];
        if (r < 0) continue;
        if (EffectIsTextureId(id)) {
            if (r >= kEffectSamplerStages) return false;
            continue;
        }
        const int64_t end = int64_t(r) + GetEffectParameterRegisterCount(id, platform) - 1;
        if (end >= kEffectConstantRegisters) return false;
        const int32_t g = EffectGroupOf(id);
        if (g < 0) continue;
        low[size_t(g)] = std::min(low[size_t(g)], r);
        high[size_t(g)] = std::max(high[size_t(g)], int32_t(end));
    }
    for (int32_t g = 0; g < kEffectParameterGroupCount; ++g)
        ranges[size_t(g)] = high[size_t(g)] < 0 ? K3GlslEffect::GroupRange{}
                                                : K3GlslEffect::GroupRange{low[size_t(g)], high[size_t(g)] - low[size_t(g)] + 1};
    return true;
}

d3d::Device* EffectDeviceOrNull() { return RenderDevice::GetDevice(); }

} // namespace

// ---- device-wide state

void SetEffectParameterGroupHandler(int32_t group, EffectParameterGroupHandler handler) {
    if (group >= 0 && group < kEffectParameterGroupCount) EffectDevice().handlers[size_t(group)] = handler;
}

void SetEffectParameterGroupDefault(int32_t group, EffectParameterGroupHandler handler) {
    if (group < 0 || group >= kEffectParameterGroupCount) return;
    EffectDefaultHandlers()[size_t(group)] = handler;
    EffectDevice().handlers[size_t(group)] = handler;
}

EffectParameterGroupHandler GetEffectParameterGroupHandler(int32_t group) {
    return group >= 0 && group < kEffectParameterGroupCount ? EffectDevice().handlers[size_t(group)] : nullptr;
}

void ClearEffectParameterGroupCaches() {
    EffectDeviceState& s = EffectDevice();
    s.groupKeys.fill(0);
    s.groupBlocks.fill(nullptr);
}

void ResetEffectDeviceCaches() {
    EffectDeviceState& s = EffectDevice();
    s.textures.fill(nullptr);
    s.samplerWords.fill(kUnknownSamplerWord);
    s.vertexArray = nullptr;
    s.vertexArrayMask = 0;
    ClearEffectParameterGroupCaches();
}

void ForgetEffectTexture(const K3Texture_D3D* texture) {
    if (!texture) return;
    for (const K3Texture_D3D*& t : EffectDevice().textures)
        if (t == texture) t = nullptr;
}

void ForgetEffectVertexArray(const K3VertexArray* array) {
    EffectDeviceState& s = EffectDevice();
    if (array && s.vertexArray == array) {
        s.vertexArray = nullptr;
        s.vertexArrayMask = 0;
    }
}

const EffectConstantBanks& GetEffectConstantBanks() { return EffectDevice().banks; }

const K3Texture_D3D* GetEffectStageTexture(int32_t stage) {
    return stage >= 0 && stage < kEffectSamplerStages ? EffectDevice().textures[size_t(stage)] : nullptr;
}

void ResetEffectDeviceStateForTest() { EffectDevice() = EffectDeviceState(); }

// ---- building

K3GlslEffect::Pass::Pass() {
    mVertexRegisters.fill(-1);
    mPixelRegisters.fill(-1);
}

K3GlslEffect::K3GlslEffect(K3EffectBinary* binary, int32_t effectType, uint32_t variance, uint32_t features)
    : K3Effect(binary, effectType, variance), mFeatures(features) {
    mOverrideValues.fill(K3SamplerStateBlock::kDefaultWord);
    mOverrideMasks.fill(K3SamplerStateBlock::kDefaultWord);
}

K3GlslEffect::~K3GlslEffect() = default;

K3GlslEffect::Pass& K3GlslEffect::AddPass() {
    mPasses.push_back(std::make_unique<Pass>());
    return *mPasses.back();
}

bool K3GlslEffect::ComputeGroupRanges(Pass& pass, int32_t platform) {
    return EffectStageRanges(pass.mVertexRegisters, pass.mVertexRanges, platform) &&
           EffectStageRanges(pass.mPixelRegisters, pass.mPixelRanges, platform);
}

void K3GlslEffect::ClearPasses() {
    mpCurrentPass = nullptr;
    mpSelectedVertexRange = mpSelectedPixelRange = nullptr;
    mPasses.clear();
}

void K3GlslEffect::SetSamplerOverride(int32_t id, K3SamplerStateBlock value, K3SamplerStateBlock mask) {
    if (!EffectIsTextureId(id)) return;
    mOverrideValues[size_t(id - kEffectParameterFirstTexture)] = value.mData;
    mOverrideMasks[size_t(id - kEffectParameterFirstTexture)] = mask.mData;
}

void K3GlslEffect::ClearSamplerOverrides() {
    mOverrideValues.fill(0);
    mOverrideMasks.fill(0);
}

K3SamplerStateBlock K3GlslEffect::GetSamplerOverrideValue(int32_t id) const {
    return K3SamplerStateBlock(EffectIsTextureId(id) ? mOverrideValues[size_t(id - kEffectParameterFirstTexture)] : 0);
}

K3SamplerStateBlock K3GlslEffect::GetSamplerOverrideMask(int32_t id) const {
    return K3SamplerStateBlock(EffectIsTextureId(id) ? mOverrideMasks[size_t(id - kEffectParameterFirstTexture)] : 0);
}

const K3GlslEffect::Pass* K3GlslEffect::GetPass(int32_t index) const {
    return index >= 0 && index < GetPassCount() ? mPasses[size_t(index)].get() : nullptr;
}

// ---- passes

void K3GlslEffect::BeginPass(int32_t index) {
    if (index < 0 || index >= GetPassCount()) return;
    Pass& pass = *mPasses[size_t(index)];
    if (d3d::Device* device = EffectDeviceOrNull()) {
        device->SetVertexShader(pass.mpVertexShader.get());
        device->SetPixelShader(pass.mpPixelShader.get());
    }
    mpCurrentPass = &pass;
    mBoundSamplerMask = 0;
}

void K3GlslEffect::EndPass() {
    mpCurrentPass = nullptr;
    mpSelectedVertexRange = mpSelectedPixelRange = nullptr;
}

// ---- constants

bool K3GlslEffect::WriteRegisters(int32_t id, const float* values, int32_t registers) {
    if (!mpCurrentPass || !EffectIdInRange(id)) return false;
    const int32_t r = mpCurrentPass->mVertexRegisters[size_t(id)];
    const int32_t q = mpCurrentPass->mPixelRegisters[size_t(id)];
    if (r < 0 && q < 0) return false;
    EffectConstantBanks& banks = EffectDevice().banks;
    auto write = [&](float (*bank)[4], int32_t at) {
        const int32_t n = std::clamp(registers, 0, kEffectConstantRegisters - at);
        if (n > 0) std::memcpy(bank[at], values, size_t(n) * 16);
    };
    if (r >= 0) {
        write(banks.mVertex, r);
        banks.mbVertexDirty = true;
    }
    if (q >= 0) {
        write(banks.mPixel, q);
        banks.mbPixelDirty = true;
    }
    return true;
}

bool K3GlslEffect::SetVectorParameter(int32_t id, const float value[4]) { return WriteRegisters(id, value, 1); }

bool K3GlslEffect::SetFloatParameter(int32_t id, float value) {
    const float v[4] = {value, value, value, value};
    return WriteRegisters(id, v, 1);
}

bool K3GlslEffect::SetMatrixParameter(int32_t id, const Matrix4& value) {
    return WriteRegisters(id, &value.m[0][0], 4);
}

bool K3GlslEffect::SetMatrixArrayParameter(int32_t id, int32_t count, const Matrix4* values) {
    static_assert(sizeof(Matrix4) == 64);
    return WriteRegisters(id, values ? &values[0].m[0][0] : nullptr, values ? count * 4 : 0);
}

bool K3GlslEffect::SetVectorArrayParameter(int32_t id, int32_t count, const float (*values)[4]) {
    return WriteRegisters(id, values ? values[0] : nullptr, values ? count : 0);
}

void K3GlslEffect::BeginParameterGroup(int32_t group) {
    if (!mpCurrentPass || group < 0 || group >= kEffectParameterGroupCount) return;
    mpSelectedVertexRange = &mpCurrentPass->mVertexRanges[size_t(group)];
    mpSelectedPixelRange = &mpCurrentPass->mPixelRanges[size_t(group)];
}

void K3GlslEffect::UploadParameterGroup() {
    EffectConstantBanks& banks = EffectDevice().banks;
    d3d::Device* device = EffectDeviceOrNull();
    if (banks.mbVertexDirty && mpSelectedVertexRange && mpSelectedVertexRange->mCount > 0) {
        if (device)
            device->SetVertexShaderConstantF(uint32_t(mpSelectedVertexRange->mStart),
                                             banks.mVertex[mpSelectedVertexRange->mStart],
                                             uint32_t(mpSelectedVertexRange->mCount));
        banks.mbVertexDirty = false;
    }
    if (banks.mbPixelDirty && mpSelectedPixelRange && mpSelectedPixelRange->mCount > 0) {
        if (device)
            device->SetPixelShaderConstantF(uint32_t(mpSelectedPixelRange->mStart),
                                            banks.mPixel[mpSelectedPixelRange->mStart],
                                            uint32_t(mpSelectedPixelRange->mCount));
        banks.mbPixelDirty = false;
    }
    mpSelectedVertexRange = mpSelectedPixelRange = nullptr;
}

bool K3GlslEffect::ApplyParameterGroups(const K3EffectDraw& draw, const K3EffectParameters& used, uint32_t needed) {
    if (needed == 0) return false;
    EffectDeviceState& s = EffectDevice();
    bool changed = false;
    for (int32_t j = 0; j < kEffectParameterGroupCount && (needed >> j) != 0; ++j) {
        if (!(needed & (1u << j)) || draw.mParameterKeys[size_t(j)] == s.groupKeys[size_t(j)]) continue;
        const void* previous = s.groupBlocks[size_t(j)];
        const void* block = draw.mpParameterBlocks[size_t(j)];
        s.groupKeys[size_t(j)] = draw.mParameterKeys[size_t(j)];
        s.groupBlocks[size_t(j)] = block;
        if (block && s.handlers[size_t(j)]) {
            BeginParameterGroup(j);
            s.handlers[size_t(j)](*this, used, block, previous);
            UploadParameterGroup();
        }
        changed = true;
    }
    return changed;
}

// ---- textures

bool K3GlslEffect::SetTextureParameter(int32_t id, K3Texture_D3D* texture) {
    if (!mpCurrentPass || !EffectIsTextureId(id)) return false;
    const int32_t v = mpCurrentPass->mVertexRegisters[size_t(id)];
    const int32_t p = mpCurrentPass->mPixelRegisters[size_t(id)];
    if (v >= 0) SetSamplerTexture(id, v, texture);
    if (p >= 0) SetSamplerTexture(id, p, texture);
    return v >= 0 || p >= 0;
}

void K3GlslEffect::SetSamplerTexture(int32_t id, int32_t stage, K3Texture_D3D* texture) {
    if (stage < 0 || stage >= kEffectSamplerStages) return;
    EffectDeviceState& s = EffectDevice();
    if (texture == s.textures[size_t(stage)]) return;
    d3d::Device* device = EffectDeviceOrNull();
    d3d::Texture* deviceTexture = texture ? texture->GetDeviceTexture() : nullptr;
    if (!deviceTexture) {
        if (device) device->SetTexture(uint32_t(stage), nullptr);
        // Not cached: once its device texture arrives the texture must be bound for real.
        s.textures[size_t(stage)] = nullptr;
        return;
    }
    const uint32_t value = EffectIsTextureId(id) ? mOverrideValues[size_t(id - kEffectParameterFirstTexture)] : 0;
    const uint32_t mask = EffectIsTextureId(id) ? mOverrideMasks[size_t(id - kEffectParameterFirstTexture)] : 0;
    const K3SamplerStateBlock merged =
        K3SamplerStateBlock::Merge(texture->mSamplerState, K3SamplerStateBlock(value), K3SamplerStateBlock(mask));
    if (device) device->SetTexture(uint32_t(stage), deviceTexture);
    const uint32_t cached = s.samplerWords[size_t(stage)];
    if (merged.mData != cached) {
        const bool unknown = cached == kUnknownSamplerWord;
        const K3SamplerStateBlock before(cached);
        auto changed = [&](int32_t field) { return unknown || merged.GetField(field) != before.GetField(field); };
        auto set = [&](uint32_t type, uint32_t v) {
            if (device) device->SetSamplerState(uint32_t(stage), type, v);
        };
        if (changed(eSamplerState_AddressU))
            set(d3d::kSampAddressU, RenderDevice::GetAddressMode(merged.GetField(eSamplerState_AddressU)));
        if (changed(eSamplerState_AddressV))
            set(d3d::kSampAddressV, RenderDevice::GetAddressMode(merged.GetField(eSamplerState_AddressV)));
        if (changed(eSamplerState_BorderColor))
            set(d3d::kSampBorderColor, merged.GetField(eSamplerState_BorderColor) ? 0xFFFFFFFFu : 0u);
        const bool filtered = merged.GetField(eSamplerState_Filtered) != 0;
        if (unknown || filtered != (before.GetField(eSamplerState_Filtered) != 0)) {
            if (filtered) {
                const bool anisotropic =
                    IsEffectParameterAnisotropic(id) && RenderDevice::HasCap(eRenderCap_Anisotropic);
                set(d3d::kSampMinFilter, anisotropic ? d3d::kFilterAnisotropic : d3d::kFilterLinear);
                set(d3d::kSampMipFilter,
                    RenderDevice::HasCap(eRenderCap_TrilinearMip) ? d3d::kFilterLinear : d3d::kFilterPoint);
                set(d3d::kSampMagFilter, d3d::kFilterLinear);
            } else {
                set(d3d::kSampMinFilter, d3d::kFilterPoint);
                set(d3d::kSampMipFilter, d3d::kFilterPoint);
                set(d3d::kSampMagFilter, d3d::kFilterPoint);
            }
        }
        s.samplerWords[size_t(stage)] = merged.mData;
    }
    mBoundSamplerMask |= 1u << stage;
    s.textures[size_t(stage)] = texture;
}

// ---- drawing

void K3GlslEffect::Draw(const K3EffectDraw& draw) {
    if (!mpCurrentPass) return;
    Pass& pass = *mpCurrentPass;
    ApplyParameterGroups(draw, pass.mUsedParameters, pass.mNeededGroups);
    RenderDevice::ApplyRenderStateBlock(K3RenderStateBlock::Merge(draw.mStateBlock, pass.mStateBlock, pass.mStateMask));
    K3VertexArray* array = draw.mpVertexArray;
    if (!array) return;
    EffectDeviceState& s = EffectDevice();
    if (array != s.vertexArray || pass.mStreamMask != s.vertexArrayMask) {
        K3VertexArrayEffectData_D3D* data = GetVertexArrayEffectData(*array, pass.mStreamMask);
        if (d3d::Device* device = EffectDeviceOrNull(); device && data) {
            device->SetVertexDeclaration(data->GetDeclaration());
            for (int32_t i = 0; i < data->mStreamCount; ++i)
                device->SetStreamSource(uint32_t(i), data->mpStreamBuffers[size_t(i)], 0, data->mStreamStrides[size_t(i)]);
            device->SetIndices(data->mpIndexBuffer);
        }
        if (data) mBoundStreamCount = std::max(mBoundStreamCount, data->mStreamCount);
        s.vertexArray = array;
        s.vertexArrayMask = pass.mStreamMask;
    }
    const bool indexed = array->GetIndexBuffer() != nullptr;
    const uint32_t vertexCount = draw.mMaxIndex >= draw.mMinIndex ? uint32_t(draw.mMaxIndex - draw.mMinIndex) + 1 : 0;
    for (int32_t b = 0; b < draw.mBatchCount && draw.mpBatches; ++b) {
        const K3EffectBatch& batch = draw.mpBatches[b];
        if (indexed)
            RenderDevice::DrawIndexedPrimitive(batch.mPrimitiveType, draw.mMinIndex, vertexCount, batch.mStart,
                                               batch.mCount);
        else
            RenderDevice::DrawPrimitive(batch.mPrimitiveType, batch.mStart, batch.mCount);
    }
}

void K3GlslEffect::UnbindAll() {
    EffectDeviceState& s = EffectDevice();
    d3d::Device* device = EffectDeviceOrNull();
    if (device) {
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
    }
    for (int32_t stage = 0; stage < kEffectSamplerStages; ++stage) {
        if (!(mBoundSamplerMask & (1u << stage))) continue;
        if (device) device->SetTexture(uint32_t(stage), nullptr);
        s.textures[size_t(stage)] = nullptr;
        s.samplerWords[size_t(stage)] = kUnknownSamplerWord;
    }
    mBoundSamplerMask = 0;
    if (device) {
        device->SetIndices(nullptr);
        device->SetVertexDeclaration(nullptr);
        for (int32_t i = 0; i < mBoundStreamCount; ++i) device->SetStreamSource(uint32_t(i), nullptr, 0, 0);
    }
    mBoundStreamCount = 0;
    s.vertexArray = nullptr;
    s.vertexArrayMask = 0;
}
