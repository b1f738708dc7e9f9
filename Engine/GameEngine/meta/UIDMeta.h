#pragma once
// Descriptions of the core id owners: "UID::Owner" (member miUniqueID) and
// "UID::Generator" (member miNextUniqueID), stored member by member (the owner's id is left
// out of equivalence: two records differ by content, not by number), so a
// class that derives from them stores each base as a block holding one int.
#include "core/UID.h"
#include "meta/MetaClass.h"

template <> struct MetaClassTraits<UID::Owner> {
    static constexpr const char* kName = "UID::Owner";
    static constexpr uint32_t kFlags = 0;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d);
};

template <> struct MetaClassTraits<UID::Generator> {
    static constexpr const char* kName = "UID::Generator";
    static constexpr uint32_t kFlags = 0;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d);
};
