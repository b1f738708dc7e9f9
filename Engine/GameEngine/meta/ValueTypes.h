#pragma once
// Descriptions of the maths value types, named in the engine's spelling:
//
//   type            flags  members (stored order)         own operations
//   Vector2         0x6    x, y                           ToString, FromString, Equivalence
//   Vector3         0x6    x, y, z                        Serialize, ToString, FromString, Equivalence
//   Quaternion      0x6    x, y, z, w                     Serialize, ToString, FromString, Equivalence
//   Color           0x6    r, g, b, a                     ToString, FromString, Equivalence
//   TRange<float>   0x6    min, max                       none
//   Rect            0x2    left, right, top, bottom (long) none
//   BoundingBox     0x2    mMin, mMax                     none
//   Transform       0      mRot, mTrans                   ToString, FromString (no text form)
//   Sphere          0      mCenter, mRadius               none
//   Polar           0      mR, mTheta, mPhi               ToString, FromString, Equivalence
//
// Flag 0x2 stores a member of the type without a size block. The text and equivalence
// bodies are the maths types' own ValueToString / ValueFromString / ValueEquivalent.
// Matrix4 has no description. Include this header wherever one of these descriptions
// (or a container of these types) is asked for.
#include "core/BoundingBox.h"
#include "core/Color.h"
#include "core/Polar.h"
#include "core/Quaternion.h"
#include "core/Rect.h"
#include "core/Sphere.h"
#include "core/TRange.h"
#include "core/Transform.h"
#include "core/Vector.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaClass.h"

#define GE_META_VALUE(Type, NameText, FlagBits)                                                  \
    template <> struct MetaClassTraits<Type> {                                                   \
        static constexpr const char* kName = NameText;                                           \
        static constexpr uint32_t kFlags = FlagBits;                                             \
        static constexpr const char* kExtension = nullptr;                                       \
        static void Build(MetaClassDescription& d);                                              \
    }

GE_META_VALUE(Vector2, "Vector2", 0x6);
GE_META_VALUE(Vector3, "Vector3", 0x6);
GE_META_VALUE(Quaternion, "Quaternion", 0x6);
GE_META_VALUE(Color, "Color", 0x6);
GE_META_VALUE(TRange<float>, "TRange<float>", 0x6);
GE_META_VALUE(Rect, "Rect", MetaFlag_NoBlock);
GE_META_VALUE(BoundingBox, "BoundingBox", MetaFlag_NoBlock);
GE_META_VALUE(Transform, "Transform", 0);
GE_META_VALUE(Sphere, "Sphere", 0);
GE_META_VALUE(Polar, "Polar", 0);

#undef GE_META_VALUE

// Builds the descriptions above so that they can be found by name from the start.
void RegisterValueTypeMetaClasses();
