#pragma once
// LanguageResourceProxy: names an older line (LanguageResource) of the current language
// database by id and keeps a copy of the line's fields, refreshed from the database when
// asked, so the text follows the current language. Only mLangID is reflected and stored;
// reading (or writing) a proxy refreshes it from the current database. Main thread only.
#include <cstdint>

#include "anim/Animation.h"
#include "audio/SoundData.h"
#include "core/String.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "text/LanguageResource.h"

class LanguageResourceProxy {
public:
    // Which cached fields were set through the proxy.
    enum : uint32_t {
        eChangedNoAnim = 0x1,
        eChangedFlags = 0x2,
        eChangedAnimation = 0x4,
        eChangedVoice = 0x8,
    };

    LanguageResourceProxy() = default;
    explicit LanguageResourceProxy(int32_t id) : mLangID(id) {}
    // Copies and assignment take mLangID and every cached field, the change mask included.

    // The line stored under mLangID in the current database; null without a current
    // database (or one that does not load) or without such a line.
    LanguageResource* GetResource() const;
    bool HasResource() const { return GetResource() != nullptr; }

    // From the current database: a found line is copied into the cache (the change mask
    // stays); a missing line empties the cache and the mask. Without a current database
    // nothing changes.
    void Refresh();
    // From db, or the current database when db yields nothing: a found line is copied as
    // by Refresh; a missing one, or no database at all, changes nothing.
    void RefreshFrom(const Handle<LanguageDatabase>& db);

    // The cached strings, refreshed first only when asked.
    String GetPrefix(bool refresh);
    String GetText(bool refresh);
    // Stores the cached flags and marks them changed (eChangedFlags).
    void SetFlags(uint32_t flags);

    uint32_t GetFlags() const { return mFlags; }
    uint32_t GetChangeMask() const { return mChangeMask; }
    bool IsShared() const { return mbShared; }
    bool AllowsSharing() const { return mbAllowSharing; }
    bool IsNoAnim() const { return mbNoAnim; }
    const Handle<Animation>& GetAnimation() const { return mhAnimation; }
    const Handle<SoundData>& GetVoiceData() const { return mhVoiceData; }

    int32_t mLangID = -1; // -1: no line

    GE_META_CLASS("LanguageResourceProxy", 0);

private:
    void CopyFrom(const LanguageResource& line);
    void EmptyCache();

    String mPrefix;
    String mText;
    bool mbShared = false;
    bool mbAllowSharing = false;
    bool mbNoAnim = false;
    uint32_t mFlags = 0;
    Handle<Animation> mhAnimation;
    Handle<SoundData> mhVoiceData;
    uint32_t mChangeMask = 0;
};
