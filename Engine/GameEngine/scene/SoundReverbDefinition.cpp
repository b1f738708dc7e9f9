#include "scene/SoundReverbDefinition.h"

#include <cmath>
#include <limits>

#include "meta/IntrinsicTypes.h"
#include "scene/SceneAudioSettings.h"

namespace {
int KeepNoName(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

// The thirteen float members in stored order.
constexpr float SoundReverbDefinition::* kReverbFloatMembers[] = {
    &SoundReverbDefinition::mfRoomEffectLevel,
    &SoundReverbDefinition::mfRoomEffectLevelHighFrequency,
    &SoundReverbDefinition::mfRoomEffectLevelLowFrequency,
    &SoundReverbDefinition::mfDecayTime,
    &SoundReverbDefinition::mfDecayHighFrequencyRatio,
    &SoundReverbDefinition::mfReflections,
    &SoundReverbDefinition::mfReflectionsDelay,
    &SoundReverbDefinition::mfReverb,
    &SoundReverbDefinition::mfReverbDelay,
    &SoundReverbDefinition::mfHighFrequencyReference,
    &SoundReverbDefinition::mfLowFrequencyReference,
    &SoundReverbDefinition::mfDiffusion,
    &SoundReverbDefinition::mfDensity,
};

// dB to hundredths of a dB, truncated; a plain cast of NaN or of a value beyond an int is
// undefined, so NaN is silence and the rest saturates.
int ReverbHundredths(float db) {
    if (std::isnan(db)) return -10000;
    const float scaled = db * 100.0f;
    if (scaled >= 2147483648.0f) return std::numeric_limits<int>::max();
    if (scaled <= -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(scaled);
}
} // namespace

SoundReverbDefinition SoundReverbDefinition::FromPreset(int32_t preset) {
    SoundReverbDefinition d;
    if (preset < 0) return d;
    const plat::AudioReverbProperties* r = SceneAudioSettings::GetReverbPresetProperties(preset);
    if (!r) r = SceneAudioSettings::GetReverbPresetProperties(0);
    d.mbEnabled = r->environment != -1;
    d.mfRoomEffectLevel = static_cast<float>(r->room) * 0.01f;
    d.mfRoomEffectLevelHighFrequency = static_cast<float>(r->roomHF) * 0.01f;
    d.mfRoomEffectLevelLowFrequency = static_cast<float>(r->roomLF) * 0.01f;
    d.mfDecayTime = r->decayTime;
    d.mfDecayHighFrequencyRatio = r->decayHFRatio;
    d.mfReflections = static_cast<float>(r->reflections) * 0.01f;
    d.mfReflectionsDelay = r->reflectionsDelay;
    d.mfReverb = static_cast<float>(r->reverb) * 0.01f;
    d.mfReverbDelay = r->reverbDelay;
    d.mfHighFrequencyReference = r->hfReference;
    d.mfLowFrequencyReference = r->lfReference;
    d.mfDiffusion = r->diffusion;
    d.mfDensity = r->density;
    return d;
}

plat::AudioReverbProperties SoundReverbDefinition::ToLibraryProperties() const {
    plat::AudioReverbProperties r;
    r.instance = 0;
    r.environment = mbEnabled ? 0 : -1;
    r.environmentDiffusion = 1.0f;
    r.room = ReverbHundredths(mfRoomEffectLevel);
    r.roomHF = ReverbHundredths(mfRoomEffectLevelHighFrequency);
    r.roomLF = ReverbHundredths(mfRoomEffectLevelLowFrequency);
    r.decayTime = mfDecayTime;
    r.decayHFRatio = mfDecayHighFrequencyRatio;
    r.decayLFRatio = 1.0f;
    r.reflections = ReverbHundredths(mfReflections);
    r.reflectionsDelay = mfReflectionsDelay;
    r.reverb = ReverbHundredths(mfReverb);
    r.reverbDelay = mfReverbDelay;
    r.modulationTime = 0.25f;
    r.modulationDepth = 0.0f;
    r.hfReference = mfHighFrequencyReference;
    r.lfReference = mfLowFrequencyReference;
    r.diffusion = mfDiffusion;
    r.density = mfDensity;
    r.flags = 0x33F;
    return r;
}

SoundReverbDefinition SoundReverbDefinition::Interpolate(const SoundReverbDefinition& from,
                                                         const SoundReverbDefinition& to, float t) {
    if (!(t > 0.0f)) t = 0.0f; // also NaN
    if (t > 1.0f) t = 1.0f;
    SoundReverbDefinition d = t >= 1.0f ? to : from;
    if (t > 0.0f && t < 1.0f)
        for (float SoundReverbDefinition::* m : kReverbFloatMembers) d.*m = from.*m + (to.*m - from.*m) * t;
    d.mbEnabled = to.mbEnabled || (from.mbEnabled && t < 1.0f);
    return d;
}

bool SoundReverbDefinition::IsFinite() const {
    for (float SoundReverbDefinition::* m : kReverbFloatMembers)
        if (!std::isfinite(this->*m)) return false;
    return true;
}

bool SoundReverbDefinition::operator==(const SoundReverbDefinition& other) const {
    if (mbEnabled != other.mbEnabled) return false;
    for (float SoundReverbDefinition::* m : kReverbFloatMembers)
        if (this->*m != other.*m) return false;
    return true;
}

void SoundReverbDefinition::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, SoundReverbDefinition, mbEnabled, 0);
    GE_META_MEMBER(d, SoundReverbDefinition, mfRoomEffectLevel, 0);
    GE_META_MEMBER(d, SoundReverbDefinition, mfRoomEffectLevelHighFrequency, 0);
    GE_META_MEMBER(d, SoundReverbDefinition, mfRoomEffectLevelLowFrequency, 0);
    GE_META_MEMBER(d, SoundReverbDefinition, mfDecayTime, 0);
    GE_META_MEMBER(d, SoundReverbDefinition, mfDecayHighFrequencyRatio, 0);
    GE_META_MEMBER(d, SoundReverbDefinition, mfReflections, 0);
    GE_META_MEMBER(d, SoundReverbDefinition, mfReflectionsDelay, 0);
    GE_META_MEMBER(d, SoundReverbDefinition, mfReverb, 0);
    GE_META_MEMBER(d, SoundReverbDefinition, mfReverbDelay, 0);
    GE_META_MEMBER(d, SoundReverbDefinition, mfHighFrequencyReference, 0);
    GE_META_MEMBER(d, SoundReverbDefinition, mfLowFrequencyReference, 0);
    GE_META_MEMBER(d, SoundReverbDefinition, mfDiffusion, 0);
    GE_META_MEMBER(d, SoundReverbDefinition, mfDensity, 0);
    d.InstallOperation(MetaOperation_SetObjectName, &KeepNoName);
}
