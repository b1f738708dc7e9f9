#pragma once
// The render settings of a scene, set through its scene agent's keys (SceneInstData); the
// renderer reads them. The values are
// those before any key is applied; the four levels saturations start at 1.0 (no key has
// set them yet, and 1.0 leaves colours as they are).
#include "core/Color.h"

struct SceneRenderSettings {
    bool mbAfterEffectsEnabled = false;
    Color mGlowClearColor{0.0f, 0.0f, 0.0f, 1.0f};
    bool mbAntiAliasing = false;
    bool mbFXColorEnabled = false;
    Color mFXColor{0.0f, 0.0f, 0.0f, 1.0f};
    float mFXColorOpacity = 0.0f;
    bool mbSharpShadows = false;
    bool mbLevelsEnabled = false;
    float mLevelsBlack = 0.0f;
    float mLevelsWhite = 0.0f;
    float mLevelsIntensity = 0.0f;
    float mLevelsSaturationR = 1.0f;
    float mLevelsSaturationG = 1.0f;
    float mLevelsSaturationB = 1.0f;
    float mLevelsSaturationRGB = 1.0f;
    bool mbTonemapEnabled = false;
    float mTonemapIntensity = 0.0f;
    float mTonemapWhitePoint = 1.0f;
    float mTonemapBlackPoint = 0.0f;
    bool mbAmbientOcclusionEnabled = false;
    float mAmbientOcclusionIntensity = 0.0f;
    float mAmbientOcclusionFalloff = 0.0f;
    float mAmbientOcclusionRadius = 0.0f;
    float mAmbientOcclusionLightmap = 0.0f;
    bool mbHDRLightmapsEnabled = false;
    float mHDRLightmapsIntensity = 1.0f;
    bool mbFogEnabled = false;
    Color mFogColor{0.0f, 0.0f, 0.0f, 1.0f};
    float mFogNear = 0.0f;
    float mFogFar = 0.0f;
    bool mbSpecularMultiplierEnabled = false;
    float mSpecularColorMultiplier = 1.0f;
    float mSpecularIntensityMultiplier = 1.0f;
    float mSpecularExponentMultiplier = 1.0f;
    bool mbFrameBufferScaleOverride = false;
    float mFrameBufferScaleFactor = 1.0f;
};
