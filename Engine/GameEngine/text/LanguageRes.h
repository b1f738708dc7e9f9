#pragma once
// LanguageRes: one localised line of a language database: its name, its id (layout in
// LanguageDB.h), an optional alias to another line, its animation and voice resources,
// its text in one or more languages (LanguageResLocal), an optional length override and
// its flags. Records live only as values of a database's record map; they are never made
// on their own (the description's New answers null and its Delete does nothing).
//
// Stored member by member (docs/language-databases.md has the byte layout): mResName,
// mID, mIDAlias bare; mhAnimation, mhVoiceData, mLocalData in blocks; mLengthOverride
// bare; mResolvedLocalData in a block; mFlags bare. Main thread only.
#include <cstdint>

#include "anim/Animation.h"
#include "audio/SoundData.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "meta/DCArray.h"
#include "meta/Flags.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "text/LocalizeInfo.h"

class HandleObjectInfo;

// The text of a line in one language. mLocalInfo is the key it is stored under: the
// language id and the owning database's localisation flags.
struct LanguageResLocal {
    String mPrefix; // shown before the line (a speaker prefix)
    String mText;
    LocalizeInfo mLocalInfo;

    GE_META_CLASS("LanguageResLocal", MetaFlag_EnumWrapperType);
};

class LanguageRes {
public:
    // mFlags; the first six read and print by name.
    enum : uint32_t {
        eSynthesized = 1,
        eLipsyncIgnoreText = 2,
        eHideSubtitles = 4,
        eIsVoiced = 8,
        eIsSilent = 16,
        eNoAnim = 32,
        // The text is held in mResolvedLocalData; mLocalData is not consulted.
        eResolvedLocalData = 64,
    };

    // Copies every field, the held-resource reference included.
    LanguageRes() = default;
    LanguageRes(const LanguageRes&) = default;
    LanguageRes& operator=(const LanguageRes&) = default;

    // The text stored under exactly key (all 32 bits, flags included): with
    // eResolvedLocalData only mResolvedLocalData, when its key matches; otherwise the
    // first element of mLocalData with that key. Null when none.
    LanguageResLocal* GetLocalData(const LocalizeInfo& key);
    const LanguageResLocal* GetLocalData(const LocalizeInfo& key) const;

    Symbol mResName;
    uint32_t mID = 0;
    uint32_t mIDAlias = 0; // 0: no alias
    Flags mFlags;
    Handle<Animation> mhAnimation;
    Handle<SoundData> mhVoiceData;
    DCArray<LanguageResLocal> mLocalData;
    LanguageResLocal mResolvedLocalData;
    float mLengthOverride = 0.0f; // seconds; 0: none
    // The resource record that holds this record as a named "lang" resource; not owned,
    // never stored. Set when a record takes it and cleared when that record lets it go; its
    // database makes the record let go when it clears or goes (LanguageDB::ReleaseHeld).
    HandleObjectInfo* mpHeldResource = nullptr;

    GE_META_CLASS("LanguageRes", MetaFlag_EnumWrapperType);
    static constexpr const char* kMetaExtension = "lang";
};
