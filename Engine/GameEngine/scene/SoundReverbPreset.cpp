#include "scene/SoundReverbPreset.h"

#include "meta/IntrinsicTypes.h"

void SoundReverbPreset::BuildMetaClass(MetaClassDescription& d) { GE_META_MEMBER(d, SoundReverbPreset, mPreset, 0); }
