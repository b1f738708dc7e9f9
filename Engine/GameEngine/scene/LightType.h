#pragma once
// LightType: the kind of a light. The kinds fall into classes: directional 0, 3, 9; shadow
// casting 3, 4, 9; spot 5, 6; point-like 1, 2, 4, 7, 8.
//
// Description "LightType": no class flags, one member "mLightType" (int, flag 0x40, the ten
// names below) and one operation, FromString, which reads the accepted names ignoring
// case (two kinds accept other names than their enumerator's: "Directional casting
// shadows" and "Point casting shadows").
#include <cstdint>

#include "core/String.h"
#include "meta/MetaClass.h"

struct LightType {
    enum : int32_t {
        eDirectional = 0,
        ePoint = 1,
        eLocalAmbient = 2,
        eDirectionalShadows = 3,
        ePointShadows = 4,
        eSpot = 5,
        eSpotMultiply = 6,
        ePointSimple = 7,
        eLocalAmbientFalloff = 8,
        eDirectionalSceneShadows = 9,
        kCount = 10
    };

    int32_t mLightType = 0;

    static bool IsDirectional(int32_t kind) { return kind == 0 || kind == 3 || kind == 9; }
    static bool IsShadowKind(int32_t kind) { return kind == 3 || kind == 4 || kind == 9; }
    static bool IsSpot(int32_t kind) { return kind == 5 || kind == 6; }
    static bool IsPointLike(int32_t kind) { return kind == 1 || kind == 2 || kind == 4 || kind == 7 || kind == 8; }

    // The enumerator name of a kind; null outside 0 .. 9.
    static const char* GetName(int32_t kind);
    // value := the kind whose accepted name equals text, case ignored; false (value kept)
    // when none does.
    static bool FromString(const String& text, LightType& value);

    friend bool operator==(LightType a, LightType b) { return a.mLightType == b.mLightType; }

    GE_META_CLASS("LightType", 0);
};
