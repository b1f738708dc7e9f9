#include "text/LanguageRes.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/Meta.h"
#include "resource/PropertySet.h"
#include "resource/ResourceMetaOperations.h"
#include "resource/ResourcePreferences.h"
#include "text/DialogSeam.h"
#include "text/LanguageDB.h"
#include "text/LanguageResSlots.h"
#include "text/TextMarkup.h"

void LanguageResLocal::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, LanguageResLocal, mPrefix, 0);
    GE_META_MEMBER(d, LanguageResLocal, mText, 0);
    GE_META_MEMBER(d, LanguageResLocal, mLocalInfo, MemberFlag_NoEquivalence);
}

const LanguageResLocal* LanguageRes::GetLocalData(const LocalizeInfo& key) const {
    if (mFlags.Test(eResolvedLocalData)) return mResolvedLocalData.mLocalInfo == key ? &mResolvedLocalData : nullptr;
    for (const LanguageResLocal& local : mLocalData)
        if (local.mLocalInfo == key) return &local;
    return nullptr;
}

LanguageResLocal* LanguageRes::GetLocalData(const LocalizeInfo& key) {
    return const_cast<LanguageResLocal*>(static_cast<const LanguageRes*>(this)->GetLocalData(key));
}

namespace {
LanguageSilentCommandParser gLanguageSilentCommandParser = nullptr;
const LanguageResPlaybackSlot* gLanguageResPlaybackSlot = nullptr;

const String& LanguageResEmptyText() {
    static const String sEmpty;
    return sEmpty;
}

float LanguageResPreference(const char* key, float fallback) {
    float value = fallback;
    if (PropertySet* prefs = ResourcePreferences::Get()) prefs->GetKeyValue(Symbol(key), value, true);
    return value;
}

// The handle of class T to "<n>.<T's extension>", not loaded.
template <class T> Handle<T> LanguageResNamedHandle(uint32_t n) {
    const char* extension = GetMetaClassDescription<T>()->GetExtension();
    const std::string name = std::to_string(n) + "." + (extension ? extension : "");
    return Handle<T>(ResourceAddress(Symbol(std::string_view(name))));
}

// Records exist only inside a database's map: nothing makes or frees one alone.
void* LanguageResNoNew() { return nullptr; }
void LanguageResNoDelete(void*) {}

// A "lang" resource is the record of that name in whichever database holds it, alias not
// followed; the record stays its database's.
int LanguageResLoadByName(void*, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* request = static_cast<ResourceRequest*>(arg);
    if (!request) return eMetaOp_Fail;
    LanguageRes* res = LanguageDB::FindLanguageResByName(request->mName, nullptr, false);
    if (!res) return eMetaOp_Fail;
    request->mpObject = res;
    return eMetaOp_Succeed;
}

int LanguageResAttach(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj) return eMetaOp_Fail;
    static_cast<LanguageRes*>(obj)->AttachToResource(static_cast<HandleObjectInfo*>(arg));
    return eMetaOp_Succeed;
}

int LanguageResAnswerDone(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

// A chore's length of a line: the record the id search answers (its alias target), in
// its database's current language; 0 when no database has the line in its language.
int LanguageResGetLength(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    LanguageDB* db = nullptr;
    LanguageRes* found = LanguageDB::FindLanguageResByID(static_cast<LanguageRes*>(obj)->mID, &db, true);
    *static_cast<float*>(arg) = (found && db) ? found->GetLength(db->GetCurrentLocalizeInfo()) : 0.0f;
    return eMetaOp_Succeed;
}

// Locking a line keeps the dialog graphs whose databases hold it locked; graphs that do
// not load are passed over.
void LanguageResLockGraphs(const LanguageRes& res, int32_t delta) {
    DCArray<Ptr<LanguageDB>> databases;
    LanguageDB::CollectDatabasesWithRes(res.mID, databases, true);
    for (const Ptr<LanguageDB>& db : databases) {
        HandleBase graph;
        if (!GetLanguageDialogSeam().FindByLangDB(db.get(), graph)) continue;
        if (graph.GetObject()) graph.GetHandleObjectInfo()->ModifyLockCount(delta);
    }
}

int LanguageResLock(void* obj, MetaClassDescription*, MetaMemberDescription*, void*) {
    if (!obj) return eMetaOp_Fail;
    LanguageResLockGraphs(*static_cast<LanguageRes*>(obj), 1);
    return eMetaOp_Succeed;
}

int LanguageResUnlock(void* obj, MetaClassDescription*, MetaMemberDescription*, void*) {
    if (!obj) return eMetaOp_Fail;
    LanguageResLockGraphs(*static_cast<LanguageRes*>(obj), -1);
    return eMetaOp_Succeed;
}

// The chore operations belong to line playback, above this layer.
int LanguageResForward(MetaOperationFn LanguageResPlaybackSlot::*which, void* obj, MetaClassDescription* desc,
                       MetaMemberDescription* member, void* arg) {
    const LanguageResPlaybackSlot* slot = gLanguageResPlaybackSlot;
    MetaOperationFn fn = slot ? slot->*which : nullptr;
    return fn ? fn(obj, desc, member, arg) : eMetaOp_Succeed;
}

int LanguageResSetupChoreResource(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    return LanguageResForward(&LanguageResPlaybackSlot::mpSetupChoreResource, obj, desc, member, arg);
}
int LanguageResAddToChore(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    return LanguageResForward(&LanguageResPlaybackSlot::mpAddToChore, obj, desc, member, arg);
}
int LanguageResLoadDependants(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    return LanguageResForward(&LanguageResPlaybackSlot::mpLoadDependantResources, obj, desc, member, arg);
}
} // namespace

void SetLanguageSilentCommandParser(LanguageSilentCommandParser parser) { gLanguageSilentCommandParser = parser; }
LanguageSilentCommandParser GetLanguageSilentCommandParser() { return gLanguageSilentCommandParser; }
void SetLanguageResPlaybackSlot(const LanguageResPlaybackSlot* slot) { gLanguageResPlaybackSlot = slot; }
const LanguageResPlaybackSlot* GetLanguageResPlaybackSlot() { return gLanguageResPlaybackSlot; }

float LanguageSilentLineLength(const String& text, const String& actor) {
    LanguageSilentCommandParser parse = gLanguageSilentCommandParser;
    if (!parse) return 0.0f;
    DCArray<String> commands;
    TextSplitByDelimiters(text, commands, "{", "}");
    for (String& command : commands) {
        command.Trim();
        const LanguageSilentCommand parsed = parse(command, actor);
        if (!parsed.mbSilent) continue;
        if (!parsed.mbHasLineLength || !(parsed.mLineLength > 0.0f)) return 0.0f;
        // A line that never ends would hold its dialog for ever: "{s inf}" is no length.
        if (!(parsed.mLineLength <= kLanguageMaxSilentLength)) {
            if (ConsoleBase* console = GetEngineConsole())
                console->WriteLine(0, "Language",
                                   (String("Silent acting command {") + command + "} of " + actor +
                                    ": a silent length of more than 3600 seconds (or no number) is no length")
                                       .c_str());
            return 0.0f;
        }
        return parsed.mLineLength;
    }
    return 0.0f;
}

float LanguageTimedTextLength(float letters) {
    const float minimum = LanguageResPreference("Timed Text Min Seconds", 1.0f);
    const float perLetter = LanguageResPreference("Timed Text Seconds Per Letter", 0.075f);
    return std::max(minimum, perLetter * letters);
}

LanguageRes::~LanguageRes() { ReleaseHeldResource(); }

LanguageRes& LanguageRes::operator=(const LanguageRes& other) {
    if (this == &other) return *this;
    // A cache record holding this record would keep it under its old content.
    if (GetHeldResource() != other.GetHeldResource()) ReleaseHeldResource();
    mResName = other.mResName;
    mID = other.mID;
    mIDAlias = other.mIDAlias;
    mFlags = other.mFlags;
    mhAnimation = other.mhAnimation;
    mhVoiceData = other.mhVoiceData;
    mLocalData = other.mLocalData;
    mResolvedLocalData = other.mResolvedLocalData;
    mLengthOverride = other.mLengthOverride;
    mHeldResource = other.mHeldResource;
    return *this;
}

void LanguageRes::AttachToResource(HandleObjectInfo* record) {
    HandleObjectInfo* earlier = GetHeldResource();
    // One cache record at a time holds this record: an earlier one still holding it is
    // given back, so no record is left pointing here unseen.
    if (earlier && earlier != record && earlier->GetObject() == this) ReleaseHeldResource();
    mHeldResource.SetObjectInfo(record);
    if (record) record->SetKeepLoaded(true);
}

void LanguageRes::ReleaseHeldResource() {
    HandleObjectInfo* record = GetHeldResource();
    if (!record) return;
    record->SetKeepLoaded(false);
    record->ResetLoadState();
    record->SetObject(nullptr);
    mHeldResource.Clear(); // may destroy a record the cache no longer lists
}

const LanguageResLocal* LanguageRes::FindBestLocalData(const LocalizeInfo& wanted) const {
    if (mFlags.Test(eResolvedLocalData)) return &mResolvedLocalData;
    const LanguageResLocal* best = nullptr;
    int32_t bestScore = 0;
    for (const LanguageResLocal& local : mLocalData) {
        const int32_t score = local.mLocalInfo.MatchScore(wanted);
        if (!best || score > bestScore) {
            best = &local;
            bestScore = score;
        }
    }
    return best;
}

const String& LanguageRes::GetPrefix(const LocalizeInfo& wanted, bool exact) const {
    const LanguageResLocal* local = exact ? GetLocalData(wanted) : FindBestLocalData(wanted);
    return local ? local->mPrefix : LanguageResEmptyText();
}

const String& LanguageRes::GetText(const LocalizeInfo& wanted, bool exact) const {
    const LanguageResLocal* local = exact ? GetLocalData(wanted) : FindBestLocalData(wanted);
    return local ? local->mText : LanguageResEmptyText();
}

Handle<Animation> LanguageRes::GetAnimation() const {
    if (mFlags.Test(eNoAnim)) return Handle<Animation>();
    if (!mhAnimation.GetObjectName().IsEmpty()) return mhAnimation;
    return LanguageResNamedHandle<Animation>(mIDAlias != 0 && mIDAlias != mID ? mIDAlias : mID);
}

Handle<SoundData> LanguageRes::GetVoiceData(bool mustExist) const {
    if (!mhVoiceData.GetObjectName().IsEmpty()) return mhVoiceData;
    Handle<SoundData> voice = LanguageResNamedHandle<SoundData>(mIDAlias != 0 && mIDAlias != mID ? mIDAlias : mID);
    if (mustExist && !voice.GetObjectIfPresent()) return Handle<SoundData>();
    return voice;
}

void LanguageRes::UpdateSilentLength(const LocalizeInfo& wanted) {
    const LanguageResLocal* local = FindBestLocalData(wanted);
    if (!local || !mFlags.Test(eIsSilent) || std::fabs(mLengthOverride) > 1e-6f) return;
    const float length = LanguageSilentLineLength(local->mText, local->mPrefix);
    if (length > 0.0f) mLengthOverride = length;
}

float LanguageRes::GetVoiceLength() const {
    Handle<SoundData> voice = GetVoiceData(true);
    SoundData* data = voice.GetObjectIfPresent();
    return data ? data->GetLength(true) : 0.0f;
}

float LanguageRes::GetTextLength(const LocalizeInfo& wanted) const {
    const LanguageResLocal* local = FindBestLocalData(wanted);
    return LanguageTimedTextLength(local ? float(local->mText.size()) : 0.0f);
}

float LanguageRes::GetLength(const LocalizeInfo& wanted) {
    UpdateSilentLength(wanted);
    if (mLengthOverride > 0.0f) return mLengthOverride;
    Handle<SoundData> voice = GetVoiceData(true);
    if (SoundData* data = voice.GetObjectIfPresent()) return data->GetLength(true);
    return GetTextLength(wanted);
}

void LanguageRes::BuildMetaClass(MetaClassDescription& d) {
    d.mLifecycle.mpNew = &LanguageResNoNew;
    d.mLifecycle.mpDelete = &LanguageResNoDelete;
    d.InstallOperation(MetaOperation_ScriptLock, &LanguageResAnswerDone);
    d.InstallOperation(MetaOperation_ScriptUnlock, &LanguageResAnswerDone);
    d.InstallOperation(MetaOperation_GetLength, &LanguageResGetLength);
    d.InstallOperation(MetaOperation_SetupChoreResource, &LanguageResSetupChoreResource);
    d.InstallOperation(MetaOperation_AddToChore, &LanguageResAddToChore);
    d.InstallOperation(MetaOperation_LoadDependantResources, &LanguageResLoadDependants);
    d.InstallOperation(MetaOperation_Load, &LanguageResLoadByName);
    d.InstallOperation(MetaOperation_AttachToHandle, &LanguageResAttach);
    d.InstallOperation(MetaOperation_ObjectCrc, &Meta::MetaOperation_ObjectCrc);
    d.InstallOperation(MetaOperation_Lock, &LanguageResLock);
    d.InstallOperation(MetaOperation_Unlock, &LanguageResUnlock);
    GE_META_MEMBER(d, LanguageRes, mResName, MemberFlag_NoEquivalence);
    GE_META_MEMBER_AS(d, LanguageRes, mID, MetaULong, MemberFlag_NoEquivalence);
    GE_META_MEMBER_AS(d, LanguageRes, mIDAlias, MetaULong, 0);
    GE_META_MEMBER(d, LanguageRes, mhAnimation, 0);
    GE_META_MEMBER(d, LanguageRes, mhVoiceData, 0);
    GE_META_MEMBER(d, LanguageRes, mLocalData, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, LanguageRes, mLengthOverride, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, LanguageRes, mResolvedLocalData, MemberFlag_NoEquivalence);
    // Pushed at the head: listed last to first so they read in bit order.
    GE_META_MEMBER(d, LanguageRes, mFlags, 0)
        .AddFlagName("No Anim", eNoAnim)
        .AddFlagName("Is Silent", eIsSilent)
        .AddFlagName("Is Voiced", eIsVoiced)
        .AddFlagName("Hide Subtitles", eHideSubtitles)
        .AddFlagName("Lipsync ignore text", eLipsyncIgnoreText)
        .AddFlagName("Synthesized", eSynthesized);
}
