#include "text/LanguageResProxy.h"

#include "meta/Meta.h"
#include "text/LanguageDB.h"

namespace {

// The record's text for the current game language, or null.
const LanguageResLocal* CurrentLocal(const LanguageRes* res) {
    if (!res) return nullptr;
    LocalizeInfo current;
    current.SetCurrentLanguage();
    return res->GetLocalData(current);
}

int ProxyToString(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    *static_cast<String*>(arg) = static_cast<LanguageResProxy*>(obj)->GetText();
    return eMetaOp_Succeed;
}

} // namespace

LanguageRes* LanguageResProxy::GetLanguageRes() const { return LanguageDB::FindLanguageResByID(mID, nullptr, true); }

String LanguageResProxy::GetText() const {
    const LanguageResLocal* local = CurrentLocal(GetLanguageRes());
    return local ? local->mText : String();
}

String LanguageResProxy::GetPrefix() const {
    const LanguageResLocal* local = CurrentLocal(GetLanguageRes());
    return local ? local->mPrefix : String();
}

bool LanguageResProxy::GetTextAndPrefix(String& text, String& prefix) const {
    const LanguageRes* res = GetLanguageRes();
    if (!res) return false;
    const LanguageResLocal* local = CurrentLocal(res);
    text = local ? local->mText : String();
    prefix = local ? local->mPrefix : String();
    return true;
}

uint32_t LanguageResProxy::GetFlags() const {
    const LanguageRes* res = GetLanguageRes();
    return res ? res->mFlags.mFlags : 0;
}

void LanguageResProxy::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER_AS(d, LanguageResProxy, mID, MetaULong, 0);
    d.InstallOperation(MetaOperation_ObjectCrc, &Meta::MetaOperation_ObjectCrc);
    d.InstallOperation(MetaOperation_ToString, &ProxyToString);
}
