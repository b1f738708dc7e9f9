#pragma once
// The older generation of localised lines. A LanguageResource ("langres") is one line: its
// speaker prefix, text, animation and voice; a LanguageDatabase ("langdb") keeps the lines
// by id, and one database is current (text/CurrentLanguageDatabase.h). A line is addressed
// as the resource "<id>.langres" and resolved in the current database. Main thread only.
//
// Stored member by member (B = in a u32 block that counts itself):
//   LanguageDatabase: B mLanguageResources (u32 count, then per line in ascending id: the
//   int32 id and the line), B mName (String).
//   LanguageResource: mId int32, B mPrefix, B mText, B mhAnimation, B mhVoiceData,
//   mShared, mAllowSharing, mbNoAnim (each one character '1' or '0'), mFlags u32.
// Reading or writing a line sets its resource name to "<mId>.langres" and makes its
// silent length be looked for again.
#include <cstdint>

#include "anim/Animation.h"
#include "audio/SoundData.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "meta/Flags.h"
#include "meta/Map.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"

class HandleObjectInfo;

class LanguageResource {
public:
    // mFlags, read and printed by name.
    enum : uint32_t {
        eSynthesized = 1,
        eLipsyncIgnoreText = 2,
        eHideSubtitles = 4,
        eIsVoiced = 8,
        eIsSilent = 16,
    };

    LanguageResource() = default;
    // Every field but mpLipsyncAnimation (the copy has none) and the cache record holding
    // the source line as a "langres" resource.
    LanguageResource(const LanguageResource& other);
    // As the copy; the cache record holding this line is given back first, since the line
    // it holds changes.
    LanguageResource& operator=(const LanguageResource& other);
    // Deletes mpLipsyncAnimation and gives the holding cache record back.
    ~LanguageResource();

    int32_t GetId() const { return mId; }
    bool IsShared() const { return mShared; }
    bool AllowsSharing() const { return mAllowSharing; }
    String GetPrefix() const { return mPrefix; }
    String GetText() const { return mText; }
    // "<mId>.langres", set whenever the line is read or written.
    const Symbol& GetResourceName() const { return mResName; }

    // Empty with mbNoAnim; else mhAnimation when it names a resource; else a handle (not
    // loaded) to "<mId>.anm", whether or not it exists.
    Handle<Animation> GetAnimation() const;
    // mhVoiceData when it names a resource; else "<mId>.wav" when a location holds it and
    // it loads (a missing one is not reported); else the empty mhVoiceData.
    Handle<SoundData> GetVoiceData() const;
    // Stores the handle; the silent length is looked for again on the next GetLength.
    void SetAnimation(const Handle<Animation>& animation);
    // Seconds of the voice GetVoiceData yields; 0 without one.
    float GetVoiceLength() const;
    // A silent line (eIsSilent) takes the "linelength" of the first silent acting command
    // of its text ("{" ... "}" spans, trimmed, mPrefix as the actor, through the parser slot
    // of text/LanguageResSlots.h) when that is positive, looked for once per change. Else
    // the voice's length when a voice loads, else max("Timed Text Min Seconds",
    // "Timed Text Seconds Per Letter" x the text's bytes) (1.0 and 0.075 when missing).
    float GetLength();

    // After the line was read or written: its resource name from mId, and the silent
    // length to be looked for again.
    void NoteSerialized();

    // A cache record takes this line as its "langres" object: remembered, so that it can
    // be given back (keep-loaded off, not loaded, no object) before the line goes or
    // changes.
    void AttachToResource(HandleObjectInfo* record);
    void ReleaseHeldResource();
    HandleObjectInfo* GetHeldResource() const { return mHeldResource.GetHandleObjectInfo(); }

    int32_t mId = 0;
    String mPrefix;
    String mText;
    Handle<Animation> mhAnimation;
    Handle<SoundData> mhVoiceData;
    bool mShared = false;
    bool mAllowSharing = true;
    bool mbNoAnim = false;
    // An owned object the runtime leaves empty; deleted with the line, never copied or
    // stored.
    Animation* mpLipsyncAnimation = nullptr;
    Flags mFlags;

    GE_META_CLASS("LanguageResource", 0);
    static constexpr const char* kMetaExtension = "langres";

private:
    Symbol mResName;
    float mSilentLength = -1.0f;
    bool mbSilentLengthParsed = false;
    // The cache record holding this line as a "langres" resource; never copied or stored.
    HandleBase mHeldResource;
};

class LanguageDatabase {
public:
    using ResourceMap = Map<int32_t, LanguageResource>;

    LanguageDatabase() = default;
    LanguageDatabase(const LanguageDatabase&) = default;
    LanguageDatabase& operator=(const LanguageDatabase&) = delete;

    // The line stored under id; null when none. The pointer stays valid while the database
    // keeps the line; it does not keep the line alive.
    LanguageResource* FindResource(int32_t id);
    // The first line in id order whose resource name is name; null when none.
    LanguageResource* FindResourceByName(const Symbol& name);
    // The first line in id order whose animation's resource name is the Symbol of file,
    // else whose voice's is, else whose id is the non-zero number file begins with
    // (leading blanks, an optional sign, decimal digits; 0 when none). Null when none.
    LanguageResource* FindResourceByFile(const String& file);
    // Lines are never made at run time: always null, nothing added.
    LanguageResource* CreateResource(int32_t id);

    // Zeroed when made, copied with the database, otherwise unused.
    uint32_t mReserved0 = 0;
    uint32_t mReserved1 = 0;
    String mName;
    uint8_t mReservedByte = 0;
    ResourceMap mLanguageResources;

    GE_META_CLASS("LanguageDatabase", 0);
    static constexpr const char* kMetaExtension = "langdb";
};
