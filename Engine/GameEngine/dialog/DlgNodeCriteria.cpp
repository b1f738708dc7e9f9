#include "dialog/DlgNodeCriteria.h"

#include "dialog/DlgClassRegistry.h"
#include "dialog/DlgNodeKinds.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"

void DlgNodeCriteria::EnumTestT::BuildMetaClass(MetaClassDescription& d) {
    MetaEnum::Build<EnumTestT>(d).AddEnum("eRequired", eRequired).AddEnum("eForbidden", eForbidden);
}

void DlgNodeCriteria::EnumThresholdT::BuildMetaClass(MetaClassDescription& d) {
    MetaEnum::Build<EnumThresholdT>(d).AddEnum("eAny", eAny).AddEnum("eAll", eAll);
}

void DlgNodeCriteria::EnumDefaultResultT::BuildMetaClass(MetaClassDescription& d) {
    MetaEnum::Build<EnumDefaultResultT>(d)
        .AddEnum("eDefaultToPass", eDefaultToPass)
        .AddEnum("eDefaultToNotPass", eDefaultToNotPass)
        .AddEnum("eDefaultToNotPassUnlessTransparent", eDefaultToNotPassUnlessTransparent);
}

void DlgNodeCriteria::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, DlgNodeCriteria, mTestType, 0);
    GE_META_MEMBER(d, DlgNodeCriteria, mFlagsThreshold, 0);
    GE_META_MEMBER(d, DlgNodeCriteria, mCriteriaThreshold, 0);
    GE_META_MEMBER(d, DlgNodeCriteria, mDefaultResult, 0);
    GE_META_MEMBER(d, DlgNodeCriteria, mClassFlags, 0);
    GE_META_MEMBER(d, DlgNodeCriteria, mClassIDs, 0);
}

void DlgNodeCriteria::Clear() {
    mClassFlags.mFlags = 0;
    mClassIDs.clear();
}

bool DlgNodeCriteria::Test(const DlgNode* node) const {
    if (!node) return false;
    int n = 0, m = 0;
    if (!mClassIDs.empty()) {
        ++n;
        if (mClassIDs.count(node->GetType()) || mClassIDs.count(kAnyClassID)) ++m;
    }
    if (mClassFlags.mFlags != 0) {
        ++n;
        const uint32_t* flagWord = node->GetClassFlags();
        const uint32_t nodeFlags = flagWord ? *flagWord : 0;
        const uint32_t wanted = mClassFlags.mFlags;
        if (mFlagsThreshold.mVal == EnumThresholdT::eAny ? (nodeFlags & wanted) != 0
            : mFlagsThreshold.mVal == EnumThresholdT::eAll ? (nodeFlags & wanted) == wanted
                                                            : false)
            ++m;
    }
    const int32_t threshold = mCriteriaThreshold.mVal;
    const bool any = threshold == EnumThresholdT::eAny, all = threshold == EnumThresholdT::eAll;
    // Passing by default (any) / failing by default: what "met" means for each threshold.
    const bool metAny = m >= 1;
    const bool metAll = n >= 1 && m == n;
    const bool missedAny = n >= 1 && m == 0;
    const bool missedAll = n >= 1 && m < n;
    switch (mTestType.mVal) {
    case EnumTestT::eRequired:
        switch (mDefaultResult.mVal) {
        case EnumDefaultResultT::eDefaultToPass:
            return any ? !missedAny : all ? !missedAll : true;
        case EnumDefaultResultT::eDefaultToNotPassUnlessTransparent:
            if (auto* jump = dynamic_cast<const DlgNodeJump*>(node); jump && jump->mChoiceTransparency != 0)
                return false;
            [[fallthrough]];
        case EnumDefaultResultT::eDefaultToNotPass:
            return any ? metAny : all ? metAll : false;
        default:
            return false;
        }
    case EnumTestT::eForbidden:
        switch (mDefaultResult.mVal) {
        case EnumDefaultResultT::eDefaultToPass:
            return any ? !metAny : all ? !metAll : true;
        case EnumDefaultResultT::eDefaultToNotPass:
            return any ? missedAny : all ? missedAll : false;
        default:
            return false;
        }
    default:
        return false;
    }
}

void DlgNodeCriteria::CollectClassIDs(Set<int32_t>& out) const {
    out.clear();
    for (const Ptr<DlgNodeClassInfo>& info : GetDlgNodeClasses())
        if (info && Test(info->mpPrototype)) out.insert(info->mType);
}
