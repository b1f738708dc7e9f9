#pragma once
// SoundData: the sound resource ("wav"). For now a stand-in that only carries the type's
// name and extension, so that handles to sounds (a language record's mhVoiceData) can be
// described, stored and named; it loads nothing of its own. The sound resource replaces
// this file. Listed in docs/stand-ins.md.
#include "meta/MetaClass.h"

class SoundData {
public:
    GE_META_CLASS("SoundData", 0);
    static constexpr const char* kMetaExtension = "wav";
};
