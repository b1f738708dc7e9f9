#include "scene/LightType.h"

#include "meta/IntrinsicTypes.h"
#include "meta/MetaOperation.h"

namespace {

// The enumerator names (reflection and text output).
const char* const kEnumNames[LightType::kCount] = {
    "Directional",  "Point Light",          "Local Ambient Light", "Directional shadows",   "Point shadows",
    "Spot Light",   "Spot Light Multiply",  "Point Light Simple",  "Local Ambient Falloff", "Directional scene shadows",
};

// The names the from-text operation accepts: the enumerator names, except that the two
// shadow kinds 3 and 4 are read by their longer "casting" names.
const char* const kAcceptedNames[LightType::kCount] = {
    "Directional",  "Point Light",         "Local Ambient Light", "Directional casting shadows", "Point casting shadows",
    "Spot Light",   "Spot Light Multiply", "Point Light Simple",  "Local Ambient Falloff",       "Directional scene shadows",
};

int LightTypeFromString(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    return LightType::FromString(*static_cast<const String*>(arg), *static_cast<LightType*>(obj)) ? eMetaOp_Succeed
                                                                                                  : eMetaOp_Fail;
}

} // namespace

const char* LightType::GetName(int32_t kind) { return kind >= 0 && kind < kCount ? kEnumNames[kind] : nullptr; }

bool LightType::FromString(const String& text, LightType& value) {
    for (int32_t kind = 0; kind < kCount; ++kind) {
        if (!text.IsEqualNoCase(kAcceptedNames[kind])) continue;
        value.mLightType = kind;
        return true;
    }
    return false;
}

void LightType::BuildMetaClass(MetaClassDescription& d) {
    MetaMemberDescription& m = GE_META_MEMBER(d, LightType, mLightType, MemberFlag_EnumIntValue);
    for (int32_t kind = 0; kind < kCount; ++kind) m.AddEnum(kEnumNames[kind], kind);
    d.InstallOperation(MetaOperation_FromString, &LightTypeFromString);
}
