#include "dialog/DlgLine.h"

#include "meta/IntrinsicTypes.h"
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

void DlgLineCollection::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DlgLineCollection, UID::Generator);
    GE_META_MEMBER(d, DlgLineCollection, mLines, 0);
}
