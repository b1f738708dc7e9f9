#include "text/LanguageRes.h"

#include "resource/ResourceMetaOperations.h"
#include "text/LanguageDB.h"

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
// Records exist only inside a database's map: nothing makes or frees one alone.
void* NoNew() { return nullptr; }

// A "lang" resource is the record of that name in whichever database holds it, alias not
// followed; the record stays its database's (Delete does nothing when the cache lets go).
int LoadByName(void*, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* request = static_cast<ResourceRequest*>(arg);
    if (!request) return eMetaOp_Fail;
    LanguageRes* res = LanguageDB::FindLanguageResByName(request->mName, nullptr, false);
    if (!res) return eMetaOp_Fail;
    request->mpObject = res;
    return eMetaOp_Succeed;
}

// A cache record took the record: remembered so that its database can take it back.
int AttachToRecord(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj) return eMetaOp_Fail;
    static_cast<LanguageRes*>(obj)->mpHeldResource = static_cast<HandleObjectInfo*>(arg);
    return eMetaOp_Succeed;
}

// The cache record let go of it: the record stays its database's.
void LetGo(void* obj) {
    if (obj) static_cast<LanguageRes*>(obj)->mpHeldResource = nullptr;
}
} // namespace

void LanguageRes::BuildMetaClass(MetaClassDescription& d) {
    d.mLifecycle.mpNew = &NoNew;
    d.mLifecycle.mpDelete = &LetGo;
    d.InstallOperation(MetaOperation_Load, &LoadByName);
    d.InstallOperation(MetaOperation_AttachToHandle, &AttachToRecord);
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
