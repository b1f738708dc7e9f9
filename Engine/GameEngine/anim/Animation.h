#pragma once
// Animation: the animation resource ("anm"). For now a stand-in that only carries the
// type's name and extension, so that handles to animations (a language record's
// mhAnimation) can be described, stored and named; it has no members and loads nothing
// of its own; mLength (not reflected) is what an AnimOrChore reports. RegisterModuleProperties
// is already the real one; the animation resource replaces the rest. Listed in
// docs/stand-ins.md.
#include "core/Ptr.h"
#include "meta/MetaClass.h"

class ResourceConcreteLocation;

class Animation {
public:
    // The animation module keeps no default keys, yet its file must exist for agents'
    // class sets to name it: creates an empty "module_animation.prop" in location when it
    // is missing and leaves an existing one as it is. False when it could not be written.
    static bool RegisterModuleProperties(const Ptr<ResourceConcreteLocation>& location);

    GE_META_CLASS("Animation", 0);
    static constexpr const char* kMetaExtension = "anm";

    float mLength = 0.0f;
};
