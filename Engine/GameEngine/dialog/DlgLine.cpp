#include "dialog/DlgLine.h"

#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "meta/UIDMeta.h"

MetaClassDescription* DlgLine::GetMetaClassDescription() const { return ::GetMetaClassDescription<DlgLine>(); }

void DlgLine::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DlgLine, UID::Owner);
    GE_META_MEMBER(d, DlgLine, mLangResProxy, 0);
}

MetaClassDescription* DlgLineCollection::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgLineCollection>();
}

DlgLine* DlgLineCollection::GetLine(int32_t key) {
    auto it = mLines.find(key);
    return it == mLines.end() ? nullptr : &it->second;
}

void DlgLineCollection::ClearLines() {
    mLines.clear();
    Reset();
}

int DlgLineCollection::MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                               void* arg) {
    auto* lines = static_cast<DlgLineCollection*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!lines || !s) return eMetaOp_Fail;
    if (Meta::MetaOperation_Serialize(obj, desc, m, arg) == eMetaOp_Fail) return eMetaOp_Fail;
    if (!s->IsWrite()) {
        for (const auto& [key, line] : lines->mLines) {
            lines->KeepAbove(key);
            lines->KeepAbove(line.miUniqueID);
        }
    }
    return eMetaOp_Succeed;
}

void DlgLineCollection::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DlgLineCollection, UID::Generator);
    GE_META_MEMBER(d, DlgLineCollection, mLines, 0);
    d.InstallOperation(::MetaOperation_Serialize, &DlgLineCollection::MetaOperation_Serialize);
    d.mMinStoredSize = Meta::GetMemberwiseMinStoredSize(&d);
}
