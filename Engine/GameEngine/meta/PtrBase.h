#pragma once
// Ptr<PtrBase> describes every reflected pointer member: no members and flag 0x1, so such
// members are never stored and never enter an object's CRC.
//   GE_META_MEMBER_AS(d, RenderObject, mpAgent, Ptr<PtrBase>, 0);
#include "core/Ptr.h"
#include "meta/MetaClass.h"

struct PtrBase {};

template <> struct MetaClassTraits<Ptr<PtrBase>> {
    static constexpr const char* kName = "Ptr<PtrBase>";
    static constexpr uint32_t kFlags = MetaFlag_NotSerialized;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription&) {}
};
