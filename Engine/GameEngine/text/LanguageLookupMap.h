#pragma once
// LanguageLookupMap: the project resource "LanguageLookup.llm" that tells, for a record
// id, which dialog graph embeds the database holding it. The search by id asks it first.
// The runtime only reads it.
//
// Stored member by member ("llm"): mIDSets in a block (u32 count, then per set: mIDRange
// min and max as bare u32, mAdditionalIDs in a block (u32 count, ids ascending), mhDlg in
// a block (the dialog's name Symbol)). Main thread only.
#include <cstdint>

#include "core/TRange.h"
#include "meta/DCArray.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaClass.h"
#include "meta/RangeTypes.h"
#include "meta/Set.h"
#include "resource/Handle.h"
#include "text/DlgStandIns.h"

// One dialog graph's ids. A new set has the range {0, 0}, no additional ids, no dialog.
struct LanguageLookupMapDlgIDSet {
    TRange<MetaULong> mIDRange;
    Set<MetaULong> mAdditionalIDs;
    Handle<Dlg> mhDlg;

    bool InRange(uint32_t id) const { return uint32_t(mIDRange.min) <= id && id <= uint32_t(mIDRange.max); }
    bool HasAdditional(uint32_t id) const { return mAdditionalIDs.count(MetaULong(id)) != 0; }

    GE_META_CLASS("LanguageLookupMap::DlgIDSet", 0);
};

class LanguageLookupMap {
public:
    using DlgIDSet = LanguageLookupMapDlgIDSet;
    static constexpr const char* kResourceName = "LanguageLookup.llm";

    // The dialog of id: the first loaded dialog whose range holds it, else the first
    // loaded one whose additional ids hold it; else the last match of either pass, not
    // loaded (the caller loads it), or the empty handle when nothing matched.
    Handle<Dlg> FindDlg(uint32_t id) const;

    DCArray<DlgIDSet> mIDSets;

    GE_META_CLASS("LanguageLookupMap", 0);
    static constexpr const char* kMetaExtension = "llm";
};

// A handle to "LanguageLookup.llm", named without loading; builds the "llm" type first.
Handle<LanguageLookupMap> GetLanguageLookupMapHandle();
