// The project's effect variant: its stored form, the fixed register layout and its effects.
#include "renderdevice/K3EffectBinaryDataGlsl.h"

#include <array>
#include <string>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "renderdevice/EffectPrograms.h"
#include "renderdevice/K3GlslEffect.h"
#include "renderdevice/RenderDevice.h"

namespace {

// Register counts of the layout: fixed, whatever array counts are set at run time.
int32_t GlslLayoutRegisterCount(int32_t id) {
    static constexpr int32_t kArrayRegisters[kEffectParameterArrayCount] = {3, 5, 192, 2, 4, 4};
    if (id >= kEffectParameterFirstArray) return kArrayRegisters[id - kEffectParameterFirstArray];
    return GetEffectParameterType(id) == eEffectParameterType_Matrix4 ? 4 : 1;
}

const std::array<int32_t, kEffectParameterCount>& GlslLayout() {
    static const std::array<int32_t, kEffectParameterCount> layout = [] {
        std::array<int32_t, kEffectParameterCount> out;
        out.fill(-1);
        int32_t next = 0;
        auto place = [&](int32_t id) {
            if (out[size_t(id)] >= 0 || GetEffectParameterType(id) == eEffectParameterType_Texture) return;
            out[size_t(id)] = next;
            next += GlslLayoutRegisterCount(id);
        };
        for (int32_t g = 0; g < kEffectParameterGroupCount; ++g)
            for (int32_t id = 0; id < kEffectParameterCount; ++id)
                if (GetEffectParameterGroup(g).Contains(id)) place(id);
        // Ids of no group (none today) follow the groups.
        for (int32_t id = 0; id < kEffectParameterCount; ++id) place(id);
        return out;
    }();
    return layout;
}

void GlslEntryReport(const String& text) {
    if (ConsoleBase* console = GetEngineConsole()) console->WriteMessage(0, "Render", text.c_str());
}

int SerializeGlslEntry(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    return static_cast<K3EffectBinaryDataGlsl*>(obj)->Serialize(*static_cast<MetaStreamInterface*>(arg));
}

// Reading: a count is refused when the bytes left cannot hold that many items of unit bytes.
bool GlslCountFits(MetaStreamInterface& s, uint32_t count, uint64_t unit) {
    if (s.IsWrite() || s.GetStreamType() != MetaStreamInterface::eStreamType_Binary) return true;
    const uint64_t left = s.GetBytesLeft();
    return left == MetaStreamInterface::kBytesLeftUnknown || uint64_t(count) * unit <= left;
}

bool GlslSerializeU32(MetaStreamInterface& s, uint32_t& v) { return s.Serialize4Bytes(&v); }

bool GlslSerializeBlock(MetaStreamInterface& s, K3RenderStateBlock& b) {
    for (uint32_t& w : b.mData)
        if (!s.Serialize4Bytes(&w)) return false;
    return true;
}

bool GlslSerializeIds(MetaStreamInterface& s, std::vector<uint8_t>& ids) {
    uint32_t count = uint32_t(ids.size());
    if (!s.Serialize4Bytes(&count) || !GlslCountFits(s, count, 1)) return false;
    if (!s.IsWrite()) ids.assign(count, 0);
    for (uint8_t& id : ids)
        if (!s.Serialize1Byte(&id)) return false;
    return true;
}

// The smallest stored pass: two empty texts, flags, two blocks, groups, two id counts.
constexpr uint64_t kGlslMinPassBytes = 4 + 4 + 4 + 12 + 12 + 4 + 4 + 4;

// Registers of one stage: constants from the layout, textures in id order from stage 0.
bool GlslStageRegisters(const std::vector<uint8_t>& ids, std::array<int32_t, kEffectParameterCount>& registers,
                        K3EffectParameters& used, String& why) {
    K3EffectParameters stage;
    for (uint8_t id : ids) {
        if (id >= kEffectParameterCount) {
            why = "a pass names parameter " + String(std::to_string(id).c_str()) + ", which does not exist";
            return false;
        }
        stage.Set(id);
    }
    int32_t sampler = 0;
    for (int32_t id = 0; id < kEffectParameterCount; ++id) {
        if (!stage.Contains(id)) continue;
        if (GetEffectParameterType(id) == eEffectParameterType_Texture)
            registers[size_t(id)] = sampler++;
        else
            registers[size_t(id)] = EffectFixedRegister(id);
    }
    used |= stage;
    return true;
}

} // namespace

int32_t EffectFixedRegister(int32_t id) {
    return id >= 0 && id < kEffectParameterCount ? GlslLayout()[size_t(id)] : -1;
}

void K3EffectBinaryDataGlsl::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, K3EffectBinaryDataGlsl, K3EffectBinaryData);
    d.mMinStoredSize = 16;
    d.InstallOperation(MetaOperation_Serialize, &SerializeGlslEntry);
}

MetaClassDescription* K3EffectBinaryDataGlsl::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<K3EffectBinaryDataGlsl>();
}

int32_t K3EffectBinaryDataGlsl::GetByteSize() const {
    int64_t bytes = 0;
    for (const Pass& pass : mPasses) bytes += int64_t(pass.mVertexProgram.size()) + int64_t(pass.mFragmentProgram.size());
    return bytes > INT32_MAX ? INT32_MAX : int32_t(bytes);
}

int K3EffectBinaryDataGlsl::Serialize(MetaStreamInterface& s) {
    uint32_t platform = uint32_t(mPlatform), passes = uint32_t(mPasses.size());
    if (!GlslSerializeU32(s, platform) || !GlslSerializeU32(s, mVariance) || !GlslSerializeU32(s, passes))
        return eMetaOp_Fail;
    mPlatform = int32_t(platform);
    if (!GlslCountFits(s, passes, kGlslMinPassBytes)) return eMetaOp_Fail;
    if (!s.IsWrite()) mPasses.assign(passes, Pass());
    for (Pass& p : mPasses) {
        if (!s.SerializeString(&p.mVertexProgram) || !s.SerializeString(&p.mFragmentProgram) ||
            !GlslSerializeU32(s, p.mStreamFlags) || !GlslSerializeBlock(s, p.mStateBlock) ||
            !GlslSerializeBlock(s, p.mStateMask) || !GlslSerializeU32(s, p.mNeededInterface) ||
            !GlslSerializeIds(s, p.mVertexParameters) || !GlslSerializeIds(s, p.mFragmentParameters))
            return eMetaOp_Fail;
    }
    uint32_t samplers = uint32_t(mSamplerState.size());
    if (!GlslSerializeU32(s, samplers) || !GlslCountFits(s, samplers, 12)) return eMetaOp_Fail;
    if (!s.IsWrite()) mSamplerState.assign(samplers, SamplerState());
    for (SamplerState& st : mSamplerState) {
        uint32_t id = uint32_t(st.mParameter);
        if (!GlslSerializeU32(s, id) || !GlslSerializeU32(s, st.mStateBlock.mData) ||
            !GlslSerializeU32(s, st.mStateMask.mData))
            return eMetaOp_Fail;
        st.mParameter = int32_t(id);
    }
    return eMetaOp_Succeed;
}

bool K3EffectBinaryDataGlsl::BuildPasses(K3GlslEffect& effect, String& why) const {
    plat::d3d9::Device* device = RenderDevice::GetDevice();
    for (size_t i = 0; i < mPasses.size(); ++i) {
        const Pass& data = mPasses[i];
        const String which = "pass " + String(std::to_string(i).c_str());
        K3GlslEffect::Pass& pass = effect.AddPass();
        pass.mStateBlock = data.mStateBlock;
        pass.mStateMask = data.mStateMask;
        pass.mStreamMask = data.mStreamFlags;
        pass.mNeededGroups = data.mNeededInterface;
        if (!GlslStageRegisters(data.mVertexParameters, pass.mVertexRegisters, pass.mUsedParameters, why) ||
            !GlslStageRegisters(data.mFragmentParameters, pass.mPixelRegisters, pass.mUsedParameters, why))
            return false;
        if (!K3GlslEffect::ComputeGroupRanges(pass, ePlatform_PC)) {
            why = which + " uses more than 16 textures in a stage or constants past the registers";
            return false;
        }
        // Program libraries are expanded here, so stored entries carry only their defines.
        std::string vertex, fragment, unknown;
        if (!ExpandEffectProgramText(std::string(data.mVertexProgram.data(), data.mVertexProgram.size()), vertex,
                                     unknown) ||
            !ExpandEffectProgramText(std::string(data.mFragmentProgram.data(), data.mFragmentProgram.size()),
                                     fragment, unknown)) {
            why = which + ": " + String(unknown.c_str());
            return false;
        }
        if (!data.mVertexProgram.empty() &&
            (device->CreateVertexShader(vertex.data(), vertex.size(), pass.mpVertexShader) != plat::d3d9::kOk ||
             !pass.mpVertexShader)) {
            why = which + ": the device refuses its vertex program";
            return false;
        }
        if (!data.mFragmentProgram.empty() &&
            (device->CreatePixelShader(fragment.data(), fragment.size(), pass.mpPixelShader) != plat::d3d9::kOk ||
             !pass.mpPixelShader)) {
            why = which + ": the device refuses its fragment program";
            return false;
        }
    }
    return true;
}

K3Effect* K3EffectBinaryDataGlsl::CreateEffect(K3EffectBinary& binary) {
    // Without a device nothing is kept: the binary asks again once there is one.
    if (!RenderDevice::GetDevice()) return nullptr;
    auto* effect = new K3GlslEffect(&binary, binary.mEffectType, mVariance, binary.mEffectFeatures);
    String why;
    if (!BuildPasses(*effect, why)) {
        effect->ClearPasses();
        GlslEntryReport("Effect binary " + binary.GetReportName() + ": " + why + "; its effect draws nothing.\n");
    }
    effect->ClearSamplerOverrides();
    // Entries naming no texture id are skipped.
    for (const SamplerState& st : mSamplerState) effect->SetSamplerOverride(st.mParameter, st.mStateBlock, st.mStateMask);
    return effect;
}
