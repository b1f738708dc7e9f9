#pragma once
// SoundReverbPreset: the index of one of the audio system's named reverb presets (0
// "Off" .. 23 "Underwater"); a negative index means no preset. The value type of the scene
// key "Scene Audio Reverb".
//
// Description "SoundReverbPreset", flags 0, one member "mPreset" (int, no value names),
// no operations; a new preset is 0.
#include <cstdint>

#include "meta/MetaClass.h"

struct SoundReverbPreset {
    int32_t mPreset = 0;

    GE_META_CLASS("SoundReverbPreset", 0);
};
