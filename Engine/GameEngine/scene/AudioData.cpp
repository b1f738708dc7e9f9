#include "scene/AudioData.h"

#include "meta/IntrinsicTypes.h"

AudioData::~AudioData() {
    mFilename.clear();
    mFilename.shrink_to_fit();
}

void AudioData::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, AudioData, mFilename, 0);
    GE_META_MEMBER(d, AudioData, mLength, 0);
}
