#include "scene/SoundReverbDefinition.h"

#include "meta/IntrinsicTypes.h"

namespace {
int KeepNoName(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }
} // namespace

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
