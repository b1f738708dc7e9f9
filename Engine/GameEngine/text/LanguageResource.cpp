#include "text/LanguageResource.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <string>

#include "meta/DCArray.h"
#include "meta/Meta.h"
#include "meta/PtrBase.h"
#include "resource/ResourceMetaOperations.h"
#include "text/CurrentLanguageDatabase.h"
#include "text/LanguageResSlots.h"

namespace {

// "<id>.<extension>", the id signed.
Symbol LanguageResourceFileName(int32_t id, const char* extension) {
    const std::string name = std::to_string(id) + "." + extension;
    return Symbol(std::string_view(name));
}

// Lines exist only inside a database's map: nothing makes or frees one alone.
void* LanguageResourceNoNew() { return nullptr; }
void LanguageResourceNoDelete(void*) {}

int LanguageResourceAnswerDone(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

int LanguageResourceGetLengthOp(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    *static_cast<float*>(arg) = static_cast<LanguageResource*>(obj)->GetLength();
    return eMetaOp_Succeed;
}

// Playing an older line in a chore belongs to line playback, above this layer.
int LanguageResourceAddToChore(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    const LanguageResPlaybackSlot* slot = GetLanguageResPlaybackSlot();
    MetaOperationFn fn = slot ? slot->mpAddOlderLineToChore : nullptr;
    return fn ? fn(obj, desc, member, arg) : eMetaOp_Succeed;
}

// "<id>.langres" is the line of that name in the current database, which keeps owning it.
int LanguageResourceLoad(void*, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* request = static_cast<ResourceRequest*>(arg);
    if (!request) return eMetaOp_Fail;
    Handle<LanguageDatabase> current = GetCurrentLanguageDatabase();
    LanguageDatabase* db = current.GetObject();
    LanguageResource* line = db ? db->FindResourceByName(request->mName) : nullptr;
    if (!line) return eMetaOp_Fail;
    request->mpObject = line;
    return eMetaOp_Succeed;
}

int LanguageResourceAttach(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj) return eMetaOp_Fail;
    static_cast<LanguageResource*>(obj)->AttachToResource(static_cast<HandleObjectInfo*>(arg));
    return eMetaOp_Succeed;
}

// A damaged line is refused (the default's answer), so a damaged database does not load.
int LanguageResourceSerialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    if (!obj) return eMetaOp_Fail;
    const int result = Meta::MetaOperation_Serialize(obj, desc, member, arg);
    static_cast<LanguageResource*>(obj)->NoteSerialized();
    return result;
}

int LanguageDatabaseSerialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    return Meta::MetaOperation_Serialize(obj, desc, member, arg);
}

} // namespace

LanguageResource::LanguageResource(const LanguageResource& other)
    : mId(other.mId),
      mPrefix(other.mPrefix),
      mText(other.mText),
      mhAnimation(other.mhAnimation),
      mhVoiceData(other.mhVoiceData),
      mShared(other.mShared),
      mAllowSharing(other.mAllowSharing),
      mbNoAnim(other.mbNoAnim),
      mFlags(other.mFlags),
      mResName(other.mResName),
      mSilentLength(other.mSilentLength),
      mbSilentLengthParsed(other.mbSilentLengthParsed) {}

LanguageResource& LanguageResource::operator=(const LanguageResource& other) {
    if (this == &other) return *this;
    ReleaseHeldResource();
    mId = other.mId;
    mPrefix = other.mPrefix;
    mText = other.mText;
    mhAnimation = other.mhAnimation;
    mhVoiceData = other.mhVoiceData;
    mShared = other.mShared;
    mAllowSharing = other.mAllowSharing;
    mbNoAnim = other.mbNoAnim;
    mFlags = other.mFlags;
    mResName = other.mResName;
    mSilentLength = other.mSilentLength;
    mbSilentLengthParsed = other.mbSilentLengthParsed;
    return *this;
}

LanguageResource::~LanguageResource() {
    delete mpLipsyncAnimation;
    ReleaseHeldResource();
}

void LanguageResource::AttachToResource(HandleObjectInfo* record) {
    if (GetHeldResource() != record) ReleaseHeldResource();
    mHeldResource.SetObjectInfo(record);
}

void LanguageResource::ReleaseHeldResource() {
    HandleObjectInfo* record = GetHeldResource();
    if (!record) return;
    // Only a record still holding this line is given back.
    if (record->GetObject() == this) {
        record->SetKeepLoaded(false);
        record->ResetLoadState();
        record->SetObject(nullptr);
    }
    mHeldResource.Clear();
}

Handle<Animation> LanguageResource::GetAnimation() const {
    if (mbNoAnim) return Handle<Animation>();
    if (!mhAnimation.GetObjectName().IsEmpty()) return mhAnimation;
    return Handle<Animation>(ResourceAddress(LanguageResourceFileName(mId, "anm")));
}

Handle<SoundData> LanguageResource::GetVoiceData() const {
    if (!mhVoiceData.GetObjectName().IsEmpty()) return mhVoiceData;
    Handle<SoundData> voice(ResourceAddress(LanguageResourceFileName(mId, "wav")));
    if (voice.GetObjectIfPresent()) return voice;
    return mhVoiceData;
}

void LanguageResource::SetAnimation(const Handle<Animation>& animation) {
    mhAnimation = animation;
    mbSilentLengthParsed = false;
}

float LanguageResource::GetVoiceLength() const {
    Handle<SoundData> voice = GetVoiceData();
    SoundData* data = voice.GetObjectIfPresent();
    return data ? data->GetLength(true) : 0.0f;
}

float LanguageResource::GetLength() {
    if (mFlags.Test(eIsSilent) && !mbSilentLengthParsed) {
        const float length = LanguageSilentLineLength(mText, mPrefix);
        mSilentLength = length > 0.0f ? length : -1.0f;
        mbSilentLengthParsed = true;
    }
    if (mSilentLength > 0.0f) return mSilentLength;
    Handle<SoundData> voice = GetVoiceData();
    if (SoundData* data = voice.GetObjectIfPresent()) return data->GetLength(true);
    return LanguageTimedTextLength(float(mText.size()));
}

void LanguageResource::NoteSerialized() {
    mResName = LanguageResourceFileName(mId, "langres");
    mbSilentLengthParsed = false;
}

void LanguageResource::BuildMetaClass(MetaClassDescription& d) {
    d.mLifecycle.mpNew = &LanguageResourceNoNew;
    d.mLifecycle.mpDelete = &LanguageResourceNoDelete;
    d.InstallOperation(MetaOperation_ScriptLock, &LanguageResourceAnswerDone);
    d.InstallOperation(MetaOperation_ScriptUnlock, &LanguageResourceAnswerDone);
    d.InstallOperation(MetaOperation_GetLength, &LanguageResourceGetLengthOp);
    d.InstallOperation(MetaOperation_SetupChoreResource, &LanguageResourceAnswerDone);
    d.InstallOperation(MetaOperation_AddToChore, &LanguageResourceAddToChore);
    d.InstallOperation(MetaOperation_Load, &LanguageResourceLoad);
    d.InstallOperation(MetaOperation_Serialize, &LanguageResourceSerialize);
    // The cache record that takes a line is given back before the line goes.
    d.InstallOperation(MetaOperation_AttachToHandle, &LanguageResourceAttach);
    GE_META_MEMBER(d, LanguageResource, mId, 0);
    GE_META_MEMBER(d, LanguageResource, mPrefix, 0);
    GE_META_MEMBER(d, LanguageResource, mText, 0);
    GE_META_MEMBER(d, LanguageResource, mhAnimation, 0);
    GE_META_MEMBER(d, LanguageResource, mhVoiceData, 0);
    GE_META_MEMBER(d, LanguageResource, mShared, 0);
    GE_META_MEMBER(d, LanguageResource, mAllowSharing, 0);
    GE_META_MEMBER(d, LanguageResource, mbNoAnim, 0);
    GE_META_MEMBER_AS(d, LanguageResource, mpLipsyncAnimation, Ptr<PtrBase>, MemberFlag_NoEquivalence);
    // Pushed at the head: listed last to first so they read in bit order.
    GE_META_MEMBER(d, LanguageResource, mFlags, 0)
        .AddFlagName("Is Silent", eIsSilent)
        .AddFlagName("Is Voiced", eIsVoiced)
        .AddFlagName("Hide Subtitles", eHideSubtitles)
        .AddFlagName("Lipsync ignore text", eLipsyncIgnoreText)
        .AddFlagName("Synthesized", eSynthesized);
}

LanguageResource* LanguageDatabase::FindResource(int32_t id) {
    auto it = mLanguageResources.find(id);
    return it == mLanguageResources.end() ? nullptr : &it->second;
}

LanguageResource* LanguageDatabase::FindResourceByName(const Symbol& name) {
    for (auto& [id, line] : mLanguageResources)
        if (line.GetResourceName() == name) return &line;
    return nullptr;
}

namespace {

// The integer text begins with: leading blanks, an optional sign, decimal digits; 0 when
// there are none. Saturates instead of overflowing.
int64_t LanguageResourceLeadingNumber(const String& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t n = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        n = std::min<int64_t>(n * 10 + (text[i] - '0'), int64_t(INT32_MAX) + 1);
    return negative ? -n : n;
}

} // namespace

LanguageResource* LanguageDatabase::FindResourceByFile(const String& file) {
    const Symbol name(file);
    const int64_t n = LanguageResourceLeadingNumber(file);
    for (auto& [id, line] : mLanguageResources) {
        // A handle that names nothing matches nothing, not even an empty file name.
        const Symbol animation = line.mhAnimation.GetObjectName();
        const Symbol voice = line.mhVoiceData.GetObjectName();
        if ((!animation.IsEmpty() && animation == name) || (!voice.IsEmpty() && voice == name)) return &line;
        if (n != 0 && n == int64_t(line.mId)) return &line;
    }
    return nullptr;
}

LanguageResource* LanguageDatabase::CreateResource(int32_t) { return nullptr; }

void LanguageDatabase::BuildMetaClass(MetaClassDescription& d) {
    d.InstallOperation(MetaOperation_Serialize, &LanguageDatabaseSerialize);
    d.InstallOperation(MetaOperation_Op16, &LanguageResourceAnswerDone);
    GE_META_MEMBER(d, LanguageDatabase, mLanguageResources, 0);
    GE_META_MEMBER(d, LanguageDatabase, mName, 0);
}
