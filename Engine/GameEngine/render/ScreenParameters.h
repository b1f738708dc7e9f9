#pragma once
// Parameter group 6 ("screen"): the block every draw points its screen slot at (a depth
// texture in place of the scene depth target, a screen depth and a screen rectangle) and
// the handler that binds the screen targets and lookup textures and writes the full-screen
// effect constants. The handler reads process-wide state: the screen targets and the
// after-effect state, the built-in textures, the values scenes publish for the frame
// (RenderPostEffectGlobals), the camera host's render size, the device capabilities and the
// last frame's duration (set by the application's frame loop). Main thread only.
#include <cstdint>

#include "renderdevice/RenderInstance.h"

class K3GlslEffect;
class K3RenderTarget;
class K3Texture;
struct K3EffectParameters;

// Variance bits the screen block asks for.
constexpr uint32_t kEffectVarianceDepthOfFieldChain = 0x200; // "_DPT"
constexpr uint32_t kEffectVariancePcf = 0x400;               // "_PCF"
constexpr uint32_t kEffectVarianceDepthTexture = 0x800;      // "_DEPTH"
constexpr uint32_t kEffectVarianceSharpShadows = 0x1000;     // "_SHARP"

// The root effect type of a depth-of-field chain.
constexpr int32_t kScreenDepthOfFieldEffectType = 17;

struct ScreenParams : RenderParamBlockHeader {
    // Bound to "sDepthBufferMap" in place of the scene depth target; not owned.
    K3Texture* mpDepthTexture = nullptr;
    float mScreenDepth = 1.0f;
    float mX0 = -1.0f, mY0 = -1.0f, mX1 = 1.0f, mY1 = 1.0f;

    // The target's texture; a null target changes nothing.
    void SetDepthTexture(K3RenderTarget* target);
    void SetScreenDepth(float depth) { mScreenDepth = depth; }
    // Key: the screen depth, the rectangle and the depth texture's id. Variance: from the
    // device and the frame at the moment of the call (depth-of-field chain, shadow-map depth
    // capability, no INTZ capability, sharp shadows).
    void UpdateHash();
};

// The last frame's duration in seconds (the application sets it every frame; 0 at start).
void SetScreenFrameTime(float seconds);
float GetScreenFrameTime();

// The group-6 handler (block is a ScreenParams; the previous block is not read): writes
// every value the pass uses, and the dim amount and texel deltas on every call.
void SetScreenParameters(K3GlslEffect& effect, const K3EffectParameters& used, const void* block,
                         const void* previous);
