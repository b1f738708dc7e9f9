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
//
// As a "lang" resource a record is held by one cache record at a time (mHeldResource, a
// counted reference every copy shares): taking it marks that cache record keep-loaded;
// resetting or destroying the record gives the cache record back (not loaded, loadable on
// demand, no object), so a handle to the name searches the databases again.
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

    // Copies every field, the held-resource reference included (shared, counted).
    LanguageRes() = default;
    LanguageRes(const LanguageRes&) = default;
    // A different held resource is given back first (ReleaseHeldResource).
    LanguageRes& operator=(const LanguageRes& other);
    // Gives the held resource back (ReleaseHeldResource).
    ~LanguageRes();

    // The text stored under exactly key (all 32 bits, flags included): with
    // eResolvedLocalData only mResolvedLocalData, when its key matches; otherwise the
    // first element of mLocalData with that key. Null when none.
    LanguageResLocal* GetLocalData(const LocalizeInfo& key);
    const LanguageResLocal* GetLocalData(const LocalizeInfo& key) const;
    // The text to show for wanted: with eResolvedLocalData mResolvedLocalData whatever is
    // wanted; else the mLocalData element of the highest LocalizeInfo::MatchScore, the
    // earliest of equal scores. Null when there is no element.
    const LanguageResLocal* FindBestLocalData(const LocalizeInfo& wanted) const;
    // mPrefix / mText of GetLocalData (exact) or FindBestLocalData; the shared empty
    // string when there is none.
    const String& GetPrefix(const LocalizeInfo& wanted, bool exact) const;
    const String& GetText(const LocalizeInfo& wanted, bool exact) const;

    // Empty with eNoAnim; else mhAnimation when it names a resource; else a handle (not
    // loaded) to "<n>.anm", n the alias when non-zero and not the id, else the id.
    Handle<Animation> GetAnimation() const;
    // mhVoiceData when it names a resource (mustExist not applied); else a handle to
    // "<n>.wav" (n as above), which with mustExist is empty unless a location holds the
    // sound and it loads (a missing one is not reported).
    Handle<SoundData> GetVoiceData(bool mustExist) const;

    // A silent record (eIsSilent) without a length override takes the "linelength" of the
    // first silent acting command of its best text ("{" ... "}" spans, parsed through the
    // silent-command slot with the text's prefix as the actor) when that is positive.
    void UpdateSilentLength(const LocalizeInfo& wanted);
    // Seconds of the voice GetVoiceData(true) yields; 0 without one.
    float GetVoiceLength() const;
    // max("Timed Text Min Seconds", "Timed Text Seconds Per Letter" x the best text's
    // byte count), from the preferences with parents (1.0 and 0.075 when missing).
    float GetTextLength(const LocalizeInfo& wanted) const;
    // UpdateSilentLength, then the positive override, else the voice's length when a voice
    // loads, else the text length.
    float GetLength(const LocalizeInfo& wanted);

    // A cache record takes this record as its object: remembered (replacing an earlier
    // one, which is given back when it still holds this record) and marked keep-loaded.
    void AttachToResource(HandleObjectInfo* record);
    // Gives the held cache record back (keep-loaded off, not loaded, loadable on demand,
    // no object) and drops the reference; nothing without one.
    void ReleaseHeldResource();
    HandleObjectInfo* GetHeldResource() const { return mHeldResource.GetHandleObjectInfo(); }

    Symbol mResName;
    uint32_t mID = 0;
    uint32_t mIDAlias = 0; // 0: no alias
    Flags mFlags;
    Handle<Animation> mhAnimation;
    Handle<SoundData> mhVoiceData;
    DCArray<LanguageResLocal> mLocalData;
    LanguageResLocal mResolvedLocalData;
    float mLengthOverride = 0.0f; // seconds; 0: none
    // The cache record that holds this record as a named "lang" resource: a counted
    // reference, so it never outlives the record's reach; never stored.
    HandleBase mHeldResource;

    GE_META_CLASS("LanguageRes", MetaFlag_EnumWrapperType);
    static constexpr const char* kMetaExtension = "lang";
};
