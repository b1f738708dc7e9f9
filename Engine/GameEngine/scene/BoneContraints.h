#pragma once
// BoneContraints: how far a skeleton joint may turn, for the inverse-kinematics solver.
// The type name keeps this spelling: it enters the stored version records.
//
// Description "BoneContraints", flags 0, members mBoneType (int with the named values
// below, member flag 0x40, stored as 4 bytes), mHingeAxis (bare), mAxisRange (a block
// holding three ranges, min then max). A plain value.
#include <cstdint>

#include "core/TRange.h"
#include "core/Vector.h"
#include "meta/MetaClass.h"
#include "meta/SArray.h"
#include "meta/ValueTypes.h"

struct BoneContraints {
    enum BoneType : int32_t { eBoneType_Hinge = 0, eBoneType_Ball = 1 };
    static constexpr float kPi = 3.1415927f;

    // Range number axis (0-2) := (min(a, b), max(a, b)); other axes are ignored.
    void SetAxisRange(int32_t axis, float a, float b);

    int32_t mBoneType = eBoneType_Ball;
    Vector3 mHingeAxis{0.0f, 1.0f, 0.0f};
    SArray<TRange<float>, 3> mAxisRange{{{-kPi, kPi}, {-kPi, kPi}, {-kPi, kPi}}};

    GE_META_CLASS("BoneContraints", 0);
};
