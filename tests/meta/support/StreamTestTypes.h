#pragma once
// Reflected types for the meta stream tests: a vector stored bare, a two-vector
// placement stored in a block, a stand-in handle (a Symbol in version 5, a String below)
// and a fixture object holding one of each and a Transform.
#include <cstdint>

#include "core/String.h"
#include "core/Symbol.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaClass.h"
#include "meta/ValueTypes.h"

namespace StreamTest {

struct Vec3 {
    float x = 0, y = 0, z = 0;
    GE_META_CLASS("StreamTest::Vec3", MetaFlag_ValueType | MetaFlag_NoBlock);
};

struct Placement {
    Vec3 mA;
    Vec3 mB;
    GE_META_CLASS("StreamTest::Placement", 0);
};

// Stands in for Handle<T>: flags 0x20004, stored in a block by its owner.
struct StandInHandle {
    Symbol mName;
    GE_META_CLASS("StreamTest::StandInHandle", MetaFlag_HandleType | MetaFlag_ValueType);
};

struct Fixture {
    bool mOn = false;
    float mScale = 0;
    float mAngle = 0;
    Vec3 mPos;
    Placement mPlace;
    Transform mXform;
    StandInHandle mTexture;
    String mName;
    int32_t mCache = 0; // 0x1: never stored
    GE_META_CLASS("StreamTest::Fixture", 0);
};

// A Fixture with every member set.
Fixture MakeFixture();
bool SameFixture(const Fixture& a, const Fixture& b);

} // namespace StreamTest
