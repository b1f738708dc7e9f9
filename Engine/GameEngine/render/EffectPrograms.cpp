#include "render/EffectPrograms.h"

#include "render/EffectSystem.h"

namespace {

enum EffectProgramType : int32_t { eProgramFxNull = 39 };

// Every vertex lands outside the clip volume and every fragment is discarded: the target
// and the depth buffer keep what they held.
void NullEffectPass(K3EffectBinaryDataGlsl& out) {
    K3EffectBinaryDataGlsl::Pass pass;
    pass.mVertexProgram = "layout(location = 0) in vec4 aPosition;\n"
                          "void main() { gl_Position = vec4(2.0, 2.0, 0.0, 1.0); }\n";
    pass.mFragmentProgram = "void main() { discard; }\n";
    pass.mStreamFlags = 0x1;
    pass.mStateMask = K3RenderStateBlock();
    out.mPasses.push_back(std::move(pass));
}

} // namespace

bool HasOwnEffectPrograms(int32_t type) { return type == eProgramFxNull; }

bool BuildEffectEntry(int32_t type, int32_t quality, uint32_t binaryFeatures, uint32_t variance,
                      K3EffectBinaryDataGlsl& out) {
    if (!GetEffectTypeInfo(type)) return false;
    uint32_t features = binaryFeatures;
    ResolveEffectFeatures(type, quality, features, variance);
    out.mPlatform = ePlatform_PC;
    out.mVariance = variance;
    out.mPasses.clear();
    out.mSamplerState.clear();
    NullEffectPass(out);
    return true;
}
