#pragma once
// Skeleton: the joints of a skinned model, a resource of its own ("skl"), one
// Skeleton::Entry per joint in mEntries. Posing belongs to animation.
//
// Description "Skeleton", flags 0, extension "skl", one member mEntries (in a block), no
// operations of its own. Skeleton::Entry: the 13 members below in stored order (all but
// mBoneLength, member flag 0x1); mRestXform, mResourceGroupMembership and mConstraints sit
// in blocks, the rest is bare (176 bytes as an array element with an empty map). A new
// entry's mParentIndex is -1: no parent until read. Main thread only.
#include <cstdint>

#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "core/Transform.h"
#include "core/Vector.h"
#include "meta/DCArray.h"
#include "meta/Flags.h"
#include "meta/Map.h"
#include "meta/MetaClass.h"
#include "scene/BoneContraints.h"

class Skeleton {
public:
    struct Entry {
        Symbol mJointName;
        Symbol mParentName;
        int32_t mParentIndex = -1; // index in mEntries; negative: the root
        float mBoneLength = 1.0f;  // derived, never stored
        Vector3 mBoneVector;       // the local translation again (derived, not reflected)
        Quaternion mScaleRotation; // derived, not reflected
        Vector3 mLocalPos;
        Quaternion mLocalQuat;
        Transform mRestXform;
        Vector3 mGlobalTranslationScale{1.0f, 1.0f, 1.0f};
        Vector3 mLocalTranslationScale{1.0f, 1.0f, 1.0f};
        Vector3 mAnimTranslationScale{1.0f, 1.0f, 1.0f};
        Map<String, float> mResourceGroupMembership;
        BoneContraints mConstraints;
        Flags mFlags;

        GE_META_CLASS("Skeleton::Entry", 0);
    };

    // Index of the entry whose mJointName is name; -1 when none.
    int32_t FindEntryIndex(Symbol name) const;

    bool mbDerivedDataComputed = false; // not reflected
    DCArray<Entry> mEntries;

    GE_META_CLASS("Skeleton", 0);
    static constexpr const char* kMetaExtension = "skl";
};
