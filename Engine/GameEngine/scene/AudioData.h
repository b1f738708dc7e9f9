#pragma once
// AudioData: names a piece of audio by its file and records its length in seconds; known
// only through reflection (reached through a Handle<AudioData>). Description "AudioData",
// flags 0, members mFilename (String) then mLength (float), stored member by member, no
// operations of its own. A new record is ("", 0.0). Dying gives the name's buffer back
// and leaves the name empty; the length is not touched.
#include "core/String.h"
#include "meta/MetaClass.h"

struct AudioData {
    String mFilename;
    float mLength = 0.0f; // seconds

    AudioData() = default;
    AudioData(const AudioData&) = default;
    AudioData& operator=(const AudioData&) = default;
    ~AudioData();

    GE_META_CLASS("AudioData", 0);
};
