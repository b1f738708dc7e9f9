#include "meta/UIDMeta.h"

#include "meta/IntrinsicTypes.h"

void MetaClassTraits<UID::Owner>::Build(MetaClassDescription& d) {
    GE_META_MEMBER(d, UID::Owner, miUniqueID, MemberFlag_NoEquivalence);
}

void MetaClassTraits<UID::Generator>::Build(MetaClassDescription& d) {
    GE_META_MEMBER(d, UID::Generator, miNextUniqueID, 0);
}
