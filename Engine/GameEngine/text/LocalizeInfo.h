#pragma once
// LocalizeInfo: the 32-bit key one localised text of a language record is stored under.
// Bits 0-7 hold the language id (0 = none, see Languages.h); bits 8-31 hold one flag per
// localization-registry index 0-23 (index k is bit k + 8, LocalizationRegistry::FlagBit).
// Two keys are the same only when all 32 bits are equal, flags included.
//
// Description "LocalizeInfo", flags 0, no extension, one member mFlags described as Flags.
#include <cstdint>

#include "meta/MetaClass.h"

struct LocalizeInfo {
    static constexpr uint32_t kLanguageMask = 0xFFu;
    static constexpr uint32_t kFlagMask = 0xFFFFFF00u;

    uint32_t mFlags = 0;

    int32_t GetLanguageId() const { return int32_t(mFlags & kLanguageMask); }
    uint32_t GetFlagBits() const { return mFlags & kFlagMask; }

    // How well this candidate fits wanted: 100 when the language bytes are equal (both
    // none counts as equal), else 0; plus the number of this candidate's flag bits (all of
    // them) when it shares at least one flag bit with wanted. Ties are the caller's to
    // break.
    int32_t MatchScore(const LocalizeInfo& wanted) const;

    // The key of the current game language: no flags, the language byte from the
    // "Game Language" preference; 0 when it is missing, empty or not in the table.
    void SetCurrentLanguage();

    bool operator==(const LocalizeInfo& other) const { return mFlags == other.mFlags; }
    bool operator!=(const LocalizeInfo& other) const { return mFlags != other.mFlags; }

    GE_META_CLASS("LocalizeInfo", 0);
};
