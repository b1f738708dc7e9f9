#pragma once
// Links between graph objects and chain heads.
//
// Chain-context types carried by nodes and links: 1 unspecified, 2 action, 3 data.
#include <cstdint>

#include "dialog/DlgObjID.h"

enum DlgChainContextType : int32_t {
    eDlgCC_Unspecified = 1,
    eDlgCC_Action = 2,
    eDlgCC_Data = 3,
};

// A reference to another graph object: the inherited id names the target, not the link.
// Operation 31 leaves the target alone.
class DlgNodeLink : public DlgObjIDOwner {
public:
    DlgNodeLink() = default;
    DlgNodeLink(const DlgObjID& target, int32_t requiredCCType) : mRequiredCCType(requiredCCType) {
        mDlgObjID = target;
    }

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetObjectPtr() override { return this; }

    int32_t mRequiredCCType = eDlgCC_Unspecified;

    GE_META_CLASS("DlgNodeLink", 0);
};

// The start of a chain: its own id and the link to the chain's first node (null when empty).
class DlgChainHead : public DlgObjIDOwner {
public:
    DlgChainHead() = default;

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetObjectPtr() override { return this; }

    DlgNodeLink mLink;

    GE_META_CLASS("DlgChainHead", 0);
};
