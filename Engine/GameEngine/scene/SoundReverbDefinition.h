#pragma once
// SoundReverbDefinition: a full set of environmental-reverb parameters, levels in dB, and
// a resource type of its own ("reverb"). Scenes name one in "Scene Audio: Reverb
// Definition" and cameras may override it; the audio system converts and applies it.
//
// Description "SoundReverbDefinition", flags 0, extension "reverb", the 14 members below
// in stored order (bool then 13 floats, all bare: 53 bytes), one operation: SetObjectName,
// which does nothing and answers 1 (a loaded definition keeps no name). Equality and CRC
// are the member-wise defaults. Main thread only.
#include "meta/MetaClass.h"

class SoundReverbDefinition {
public:
    bool mbEnabled = true;
    float mfRoomEffectLevel = -10.0f;
    float mfRoomEffectLevelHighFrequency = -1.0f;
    float mfRoomEffectLevelLowFrequency = 0.0f;
    float mfDecayTime = 1.49f;
    float mfDecayHighFrequencyRatio = 0.83f;
    float mfReflections = -26.02f;
    float mfReflectionsDelay = 0.007f;
    float mfReverb = 2.0f;
    float mfReverbDelay = 0.011f;
    float mfHighFrequencyReference = 5000.0f;
    float mfLowFrequencyReference = 250.0f;
    float mfDiffusion = 100.0f;
    float mfDensity = 100.0f;

    GE_META_CLASS("SoundReverbDefinition", 0);
    static constexpr const char* kMetaExtension = "reverb";
};
