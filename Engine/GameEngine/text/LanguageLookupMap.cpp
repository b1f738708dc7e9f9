#include "text/LanguageLookupMap.h"

void LanguageLookupMapDlgIDSet::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, LanguageLookupMapDlgIDSet, mIDRange, 0);
    GE_META_MEMBER(d, LanguageLookupMapDlgIDSet, mAdditionalIDs, 0);
    GE_META_MEMBER(d, LanguageLookupMapDlgIDSet, mhDlg, 0);
}

void LanguageLookupMap::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, LanguageLookupMap, mIDSets, 0);
}

Handle<Dlg> LanguageLookupMap::FindDlg(uint32_t id) const {
    Handle<Dlg> candidate;
    for (const DlgIDSet& set : mIDSets) {
        if (!set.InRange(id)) continue;
        candidate = set.mhDlg;
        if (candidate.IsLoaded()) return candidate;
    }
    for (const DlgIDSet& set : mIDSets) {
        if (!set.HasAdditional(id)) continue;
        candidate = set.mhDlg;
        if (candidate.IsLoaded()) return candidate;
    }
    return candidate;
}

Handle<LanguageLookupMap> GetLanguageLookupMapHandle() {
    GetMetaClassDescription<LanguageLookupMap>();
    return Handle<LanguageLookupMap>(ResourceAddress(LanguageLookupMap::kResourceName));
}
