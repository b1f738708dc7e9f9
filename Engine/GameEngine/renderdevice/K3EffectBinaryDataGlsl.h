#pragma once
// The project's own effect variant: per pass the two stages' GLSL program descriptions,
// the render state it imposes, the vertex components it reads, the parameter ids each stage
// uses and the parameter groups it needs. Registers are not stored: every constant id has
// one fixed register (EffectFixedRegister), and each stage's texture ids take sampler
// stages 0, 1, ... in id order (docs/effects.md).
//
// Stored form (its own, little-endian): u32 platform, u32 variance, u32 pass count, per
// pass { string vertex text, string fragment text, u32 stream flags, 3 u32 state block,
// 3 u32 state mask, u32 needed groups, u32 count + that many u8 vertex ids, u32 count +
// that many u8 fragment ids }, u32 sampler-state count, each { u32 id, u32 value, u32 mask };
// a string is a u32 length and its bytes.
#include <cstdint>
#include <vector>

#include "core/String.h"
#include "renderdevice/K3EffectBinary.h"

class K3GlslEffect;

// The register of a constant id in the fixed layout; -1 for a texture id or one outside
// 0..161. Groups 0..6 in order, each contiguous, ids ascending within a group.
int32_t EffectFixedRegister(int32_t id);

class K3EffectBinaryDataGlsl : public K3EffectBinaryData {
public:
    struct Pass {
        String mVertexProgram;
        String mFragmentProgram;
        uint32_t mStreamFlags = 0;
        K3RenderStateBlock mStateBlock = K3RenderStateBlock::GetDefault();
        K3RenderStateBlock mStateMask = K3RenderStateBlock::GetDefault();
        uint32_t mNeededInterface = 0;
        std::vector<uint8_t> mVertexParameters;   // ids the vertex stage uses
        std::vector<uint8_t> mFragmentParameters; // ids the fragment stage uses
    };
    struct SamplerState {
        int32_t mParameter = 0;
        K3SamplerStateBlock mStateBlock;
        K3SamplerStateBlock mStateMask;
    };

    K3EffectBinaryDataGlsl() { mPlatform = ePlatform_PC; }
    K3EffectBinaryDataGlsl(const K3EffectBinaryDataGlsl&) = default;

    // An effect for the binary; null while there is no device. A pass naming an id outside 0..161, a range past the banks,
    // more than 16 textures in a stage, or a stage the device refuses leaves it without
    // passes, with one "Render" line naming the binary.
    K3Effect* CreateEffect(K3EffectBinary& binary) override;
    // The program texts of every pass.
    int32_t GetByteSize() const override;
    MetaClassDescription* GetMetaClassDescription() const override;

    int Serialize(MetaStreamInterface& s);

    std::vector<Pass> mPasses;
    std::vector<SamplerState> mSamplerState;

    GE_META_CLASS("K3EffectBinaryDataGlsl", 0);

private:
    // The passes into effect; false (with what went wrong in why) when one cannot be made.
    bool BuildPasses(K3GlslEffect& effect, String& why) const;
};
