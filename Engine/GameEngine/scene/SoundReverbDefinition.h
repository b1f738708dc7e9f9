#pragma once
// SoundReverbDefinition: a full set of environmental-reverb parameters, levels in dB, and
// a resource type of its own ("reverb"). Scenes name one in "Scene Audio: Reverb
// Definition" and cameras may override it; the audio system converts and applies it.
//
// Description "SoundReverbDefinition", flags 0, extension "reverb", the 14 members below
// in stored order (bool then 13 floats, all bare: 53 bytes), one operation: SetObjectName,
// which does nothing and answers 1 (a loaded definition keeps no name). Equality and CRC
// are the member-wise defaults. Main thread only.
//
// Conversions: FromPreset reads a preset record (levels in hundredths of a dB),
// ToLibraryProperties builds the record the audio output takes, Interpolate blends two
// definitions for a cross-fade (docs/scene-data-types.md).
#include <cstdint>

#include "Platform/Audio/AudioTypes.h"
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

    // Below 0: a new definition; 0 .. 23: that preset's record; larger: the "Off" preset.
    static SoundReverbDefinition FromPreset(int32_t preset);
    // Levels × 100 truncated towards zero; NaN sends -10000 (silent), values beyond an int
    // saturate.
    plat::AudioReverbProperties ToLibraryProperties() const;
    // t clamped to 0 .. 1 (NaN counts as 0); at either end the floats are that side's
    // exactly. Enabled when "to" is, or while "from" is and t is below 1.
    static SoundReverbDefinition Interpolate(const SoundReverbDefinition& from, const SoundReverbDefinition& to,
                                             float t);
    // Every float member finite (a damaged file may hold NaN or infinities).
    bool IsFinite() const;
    // All fourteen members equal, floats compared exactly.
    bool operator==(const SoundReverbDefinition& other) const;
    bool operator!=(const SoundReverbDefinition& other) const { return !(*this == other); }

    GE_META_CLASS("SoundReverbDefinition", 0);
    static constexpr const char* kMetaExtension = "reverb";
};
