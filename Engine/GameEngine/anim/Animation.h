#pragma once
// Animation: the animation resource ("anm"). For now a stand-in that only carries the
// type's name and extension, so that handles to animations (a language record's
// mhAnimation) can be described, stored and named; it has no members and loads nothing
// of its own; mLength (not reflected) is what an AnimOrChore reports. The animation
// resource replaces this file. Listed in docs/stand-ins.md.
#include "meta/MetaClass.h"

class Animation {
public:
    GE_META_CLASS("Animation", 0);
    static constexpr const char* kMetaExtension = "anm";

    float mLength = 0.0f;
};
