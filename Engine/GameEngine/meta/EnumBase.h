#pragma once
// The base of every reflected enumeration: an int32 "mVal" (member flag 0x40, carrying
// the named values) and the base member "Baseclass_EnumBase". EnumBase itself is never
// stored (flag 0x1).
//
//   struct EnumMeshDebugRenderType : EnumBase {
//       int32_t mVal = 0;
//       GE_META_CLASS("EnumMeshDebugRenderType", 0);
//   };
//   void EnumMeshDebugRenderType::BuildMetaClass(MetaClassDescription& d) {
//       MetaEnum::Build<EnumMeshDebugRenderType>(d)
//           .AddEnum("eMeshRender_Solid", 1)
//           .AddEnum("eMeshRender_Wirefame", 2);
//   }
#include <cstdint>

#include "meta/IntrinsicTypes.h"
#include "meta/MetaClass.h"

struct EnumBase {
    GE_META_CLASS("EnumBase", MetaFlag_NotSerialized);
};

namespace MetaEnum {

// Operations of every enumeration; the value is the first member, its names that
// member's list. ToString: the exact name of the value (0 and no change when none);
// FromString: the value of the exactly (case-sensitively) equal name (0 and no change
// when none); ConvertFrom: from an int, else the default conversion.
int ToString(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
int FromString(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
int ConvertFrom(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);

void InstallOperations(MetaClassDescription& d);

// Flags 0x8008, "mVal" then "Baseclass_EnumBase", the three operations; answers the
// "mVal" member for the caller to add its names to.
template <class E> MetaMemberDescription& Build(MetaClassDescription& d) {
    static_assert(sizeof(E::mVal) == 4);
    d.mFlags |= MetaFlag_EnumWrapperType | MetaFlag_EnumType;
    MetaMemberDescription& val = GE_META_MEMBER_AS(d, E, mVal, int32_t, MemberFlag_EnumIntValue);
    GE_META_BASE(d, E, EnumBase);
    InstallOperations(d);
    return val;
}

} // namespace MetaEnum
