#include "text/LocalizeInfo.h"

#include <bit>

#include "core/Symbol.h"
#include "meta/Flags.h"
#include "text/Languages.h"

int32_t LocalizeInfo::MatchScore(const LocalizeInfo& wanted) const {
    int32_t score = (mFlags & kLanguageMask) == (wanted.mFlags & kLanguageMask) ? 100 : 0;
    const uint32_t flags = GetFlagBits();
    if (flags & wanted.mFlags) score += std::popcount(flags);
    return score;
}

void LocalizeInfo::SetCurrentLanguage() {
    mFlags = 0;
    mFlags = uint32_t(LanguageIdFromName(Symbol(GetGameLanguageName()))) & kLanguageMask;
}

void LocalizeInfo::BuildMetaClass(MetaClassDescription& d) {
    // The word is stored as a Flags value: 4 bytes, no block of its own.
    GE_META_MEMBER_AS(d, LocalizeInfo, mFlags, Flags, 0);
}
