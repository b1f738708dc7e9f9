#include "audio/SoundData.h"

void SoundData::BuildMetaClass(MetaClassDescription&) {}
