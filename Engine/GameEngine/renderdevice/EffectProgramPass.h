#pragma once
// One pass of a project program in the making, shared by the program builders: GLSL texts,
// the parameter ids each stage reads, vertex components and the render state it imposes.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "renderdevice/EffectParameters.h"
#include "renderdevice/K3EffectBinaryDataGlsl.h"
#include "renderdevice/K3RenderStateBlock.h"

// Vertex component slots (stream flag bit k: slot k) and their attribute locations.
constexpr uint32_t kProgramStreamPosition = 1u << 0, kProgramStreamUv0 = 1u << 1, kProgramStreamWeights = 1u << 3,
                   kProgramStreamIndices = 1u << 4, kProgramStreamColor0 = 1u << 5;

inline std::string ProgramRegister(uint8_t id) { return std::to_string(EffectFixedRegister(id)); }

struct ProgramPass {
    std::string vertex, fragment;
    std::vector<uint8_t> vertexIds, fragmentIds;
    uint32_t streams = 0;
    K3RenderStateBlock state, mask;

    void Impose(int32_t field, uint32_t value) {
        state.SetField(field, value);
        mask.SetField(field, (1u << K3RenderStateBlock::kFieldWidths[size_t(field)]) - 1u);
    }
    void Finish(K3EffectBinaryDataGlsl& out) const {
        K3EffectBinaryDataGlsl::Pass pass;
        pass.mVertexProgram = vertex.c_str();
        pass.mFragmentProgram = fragment.c_str();
        pass.mStreamFlags = streams;
        pass.mStateBlock = state;
        pass.mStateMask = mask;
        pass.mVertexParameters = vertexIds;
        pass.mFragmentParameters = fragmentIds;
        // The groups whose handlers fill what the pass reads.
        for (const std::vector<uint8_t>* ids : {&vertexIds, &fragmentIds})
            for (uint8_t id : *ids)
                for (int32_t g = 0; g < kEffectParameterGroupCount; ++g)
                    if (GetEffectParameterGroup(g).Contains(id)) pass.mNeededInterface |= 1u << g;
        out.mPasses.push_back(std::move(pass));
    }
};

// The clip quad's vertex half of a full-screen pass: clip-space position as is, the texture
// coordinate through as vTexCoord.
inline const char* FullscreenVertexText() {
    return "layout(location = 0) in vec4 aPosition;\n"
           "layout(location = 6) in vec4 aTexCoord0;\n"
           "out vec2 vTexCoord;\n"
           "void main() {\n"
           "    gl_Position = vec4(aPosition.xyz, 1.0);\n"
           "    vTexCoord = aTexCoord0.xy;\n"
           "}\n";
}

// A full-screen pass: its vertex half, and nothing blends, tests or culls, all channels
// written, so every pixel is what the fragment half computes.
inline void FullscreenPass(ProgramPass& p) {
    p.vertex = FullscreenVertexText();
    p.streams = kProgramStreamPosition | kProgramStreamUv0;
    p.Impose(eRenderState_ZEnable, 0);
    p.Impose(eRenderState_ZWriteEnable, 0);
    p.Impose(eRenderState_CullMode, 0);
    p.Impose(eRenderState_AlphaTestEnable, 0);
    p.Impose(eRenderState_AlphaBlendEnable, 0);
    p.Impose(eRenderState_StencilEnable, 0);
    p.Impose(eRenderState_ColorWriteMask, 0xF);
    p.Impose(eRenderState_FillMode, 0);
}
