#pragma once
// The process-wide state of the after effects that the screen parameter group reads: the
// flag word of the effects requested this frame, the selection dim amount, the texel size
// of the target being drawn, the current output slot, the root effect type of the chain
// being run, and the scene data of the frame (its active camera, ambient-occlusion radius
// and sharp-shadows switch); also the after-effects switch of the render script functions.
// Main thread only.
#include <cstdint>

#include "core/Vector.h"

class Scene;
class Camera;

enum AfterEffectFlag : uint32_t {
    eAfterEffect_DepthOfField = 0x1,
    eAfterEffect_Glow = 0x2,
    eAfterEffect_SelectionDim = 0x4,
    eAfterEffect_Levels = 0x8,
    eAfterEffect_AntiAliasing = 0x10,
    eAfterEffect_RadialBlur = 0x20,
    eAfterEffect_MotionBlur = 0x40,
};

// Sets or clears the mask's bits (clearing touches only bits that are set).
void SetAfterEffectFlag(uint32_t mask, bool on);
// True when any bit of the mask is set.
bool TestAfterEffectFlag(uint32_t mask);
uint32_t GetAfterEffectFlags();
void ClearAfterEffectFlags();

// Stored as given (initially 0); 0 or less leaves selection dimming out.
void SetSelectionDimAmount(float amount);
float GetSelectionDimAmount();

// The texel size of the target being drawn (SetScreenTexelSize).
void SetScreenTexelPair(float x, float y);
Vector2 GetScreenTexelSize();
// The texel size the full-screen effects read becomes that of the screen slot's write
// target: (1/w, 1/h), and (1/w, 1/w) for the square blur slots 2..5.
void SetScreenTexelSize(int32_t slot);

// The screen slot the running effect writes (-1: none yet).
void SetAfterEffectOutputSlot(int32_t slot);
int32_t GetAfterEffectOutputSlot();

// The effect type of the root of the chain being run (-1: none).
void SetAfterEffectRootType(int32_t effectType);
int32_t GetAfterEffectRootType();

// Remembers the scene's active camera (weakly: a deleted camera reads as none), its "FX
// Ambient Occlusion Radius" and "FX Sharp Shadows Enabled"; a null scene forgets them.
void SetupAfterEffectScene(Scene* scene);
// Forgets the camera (end of a frame's chains).
void ClearAfterEffectCamera();
Camera* GetAfterEffectCamera();
// The camera's depth-of-field values; all 0 without a camera.
void GetAfterEffectDepthOfField(float& far, float& near, float& farRamp, float& nearRamp);
// vertical = field of view x scale x pi/240, horizontal = vertical x aspect (the render
// area's when the camera's is not positive); 0 and 0 without a camera.
void GetAfterEffectFrustumFactors(float& horizontal, float& vertical);
// The camera's clip distances; 0 and 0 without a camera.
void GetAfterEffectClipPlanes(float& near, float& far);
// The scene's ambient-occlusion radius; 0 without a camera.
float GetAfterEffectOcclusionRadius();
bool GetAfterEffectSharpShadows();

// The after-effects switch ("RenderAfterEffectsOnOff"); on at start.
void SetAfterEffectsEnabled(bool on);
bool AreAfterEffectsEnabled();

// Back to the process-start state (tests only).
void ResetAfterEffectStateForTest();
