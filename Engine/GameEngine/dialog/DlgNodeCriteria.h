#pragma once
// The filter that says whether a node counts for a search: by its kind's type code and by
// its class flags. Stored inside sequence and parallel nodes.
#include <cstdint>

#include "meta/EnumBase.h"
#include "meta/Flags.h"
#include "meta/Set.h"

class DlgNode;

class DlgNodeCriteria {
public:
    // The type code that matches every kind.
    static constexpr int32_t kAnyClassID = 20;

    struct EnumTestT : EnumBase {
        enum : int32_t { eRequired = 1, eForbidden = 2 };
        int32_t mVal = eRequired;
        GE_META_CLASS("DlgNodeCriteria::EnumTestT", 0);
    };
    struct EnumThresholdT : EnumBase {
        enum : int32_t { eAny = 1, eAll = 2 };
        int32_t mVal = eAny;
        GE_META_CLASS("DlgNodeCriteria::EnumThresholdT", 0);
    };
    struct EnumDefaultResultT : EnumBase {
        enum : int32_t { eDefaultToPass = 1, eDefaultToNotPass = 2, eDefaultToNotPassUnlessTransparent = 3 };
        int32_t mVal = eDefaultToNotPass;
        GE_META_CLASS("DlgNodeCriteria::EnumDefaultResultT", 0);
    };

    // Whether node meets the criteria; a null node fails.
    bool Test(const DlgNode* node) const;
    void AddClassID(int32_t typeCode) { mClassIDs.insert(typeCode); }
    // Drops the class and flag criteria; the four enums keep their values.
    void Clear();
    // Empties out, then adds the type code of every registered kind whose prototype passes.
    void CollectClassIDs(Set<int32_t>& out) const;

    EnumTestT mTestType;
    EnumThresholdT mFlagsThreshold;
    EnumThresholdT mCriteriaThreshold;
    EnumDefaultResultT mDefaultResult;
    Flags mClassFlags;
    Set<int32_t> mClassIDs;

    GE_META_CLASS("DlgNodeCriteria", 0);
};
