#include "text/LanguageResourceProxy.h"

#include "meta/Meta.h"
#include "text/CurrentLanguageDatabase.h"

namespace {

int LanguageResourceProxySerialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    if (!obj) return eMetaOp_Fail;
    const int result = Meta::MetaOperation_Serialize(obj, desc, member, arg);
    static_cast<LanguageResourceProxy*>(obj)->RefreshFrom(Handle<LanguageDatabase>());
    return result;
}

} // namespace

LanguageResource* LanguageResourceProxy::GetResource() const {
    Handle<LanguageDatabase> current = GetCurrentLanguageDatabase();
    LanguageDatabase* db = current.GetObject();
    return db ? db->FindResource(mLangID) : nullptr;
}

void LanguageResourceProxy::CopyFrom(const LanguageResource& line) {
    mPrefix = line.mPrefix;
    mText = line.mText;
    mbShared = line.mShared;
    mbAllowSharing = line.mAllowSharing;
    mhAnimation = line.mhAnimation;
    mhVoiceData = line.mhVoiceData;
    mbNoAnim = line.mbNoAnim;
    mFlags = line.mFlags.mFlags;
}

void LanguageResourceProxy::EmptyCache() {
    mPrefix.clear();
    mText.clear();
    mbShared = false;
    mbAllowSharing = false;
    mbNoAnim = false;
    mFlags = 0;
    mhAnimation.Clear();
    mhVoiceData.Clear();
    mChangeMask = 0;
}

void LanguageResourceProxy::Refresh() {
    Handle<LanguageDatabase> current = GetCurrentLanguageDatabase();
    LanguageDatabase* db = current.GetObject();
    if (!db) return;
    if (const LanguageResource* line = db->FindResource(mLangID)) CopyFrom(*line);
    else EmptyCache();
}

void LanguageResourceProxy::RefreshFrom(const Handle<LanguageDatabase>& given) {
    LanguageDatabase* db = given.GetObject();
    Handle<LanguageDatabase> current;
    if (!db) {
        current = GetCurrentLanguageDatabase();
        db = current.GetObject();
    }
    if (!db) return;
    if (const LanguageResource* line = db->FindResource(mLangID)) CopyFrom(*line);
}

String LanguageResourceProxy::GetPrefix(bool refresh) {
    if (refresh) Refresh();
    return mPrefix;
}

String LanguageResourceProxy::GetText(bool refresh) {
    if (refresh) Refresh();
    return mText;
}

void LanguageResourceProxy::SetFlags(uint32_t flags) {
    mFlags = flags;
    mChangeMask |= eChangedFlags;
}

void LanguageResourceProxy::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, LanguageResourceProxy, mLangID, 0);
    d.InstallOperation(MetaOperation_Serialize, &LanguageResourceProxySerialize);
}
