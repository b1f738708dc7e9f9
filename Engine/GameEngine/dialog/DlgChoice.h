#pragma once
// The children of a choices node and their sets: choices (each with its own conditions),
// the pre-choice and the post-choice.
#include "dialog/DlgChild.h"
#include "dialog/DlgCondition.h"

// A choice: conditions that must all hold before it is offered, and the child part.
// Stored as the child part, then the conditions.
class DlgChoice : public DlgConditionSet, public DlgChild {
public:
    DlgChoice() = default;
    DlgChoice(const DlgChoice&) = default;
    DlgChoice& operator=(const DlgChoice&) = default;
    ~DlgChoice() override = default;

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetObjectPtr() override { return this; }
    int32_t GetType() const override { return 100; }
    const DlgChildClassInfo* GetTypeSymbol() const override;
    String GetNamePrefix() const override { return String("Choice:"); }
    // A choice instance: the choice's conditions live with it.
    Ptr<DlgChildInstance> CreateInstance(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, DlgNode* parent,
                                         const DlgObjID& id) override;

    GE_META_CLASS("DlgChoice", 8);
};

class DlgChoicesChildPre : public DlgChild {
public:
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetObjectPtr() override { return this; }
    int32_t GetType() const override { return 101; }
    const DlgChildClassInfo* GetTypeSymbol() const override;
    String GetNamePrefix() const override { return String("Pre Choice:"); }

    GE_META_CLASS("DlgChoicesChildPre", 8);
};

class DlgChoicesChildPost : public DlgChild {
public:
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetObjectPtr() override { return this; }
    int32_t GetType() const override { return 102; }
    const DlgChildClassInfo* GetTypeSymbol() const override;
    String GetNamePrefix() const override { return String("Post Choice:"); }

    GE_META_CLASS("DlgChoicesChildPost", 8);
};

class DlgChildSetChoice : public DlgChildSet {
public:
    MetaClassDescription* GetChildMetaClassDescription() const override;
    MetaClassDescription* GetMetaClassDescription() const override;

    GE_META_CLASS("DlgChildSetChoice", 0);
};

class DlgChildSetChoicesChildPre : public DlgChildSet {
public:
    MetaClassDescription* GetChildMetaClassDescription() const override;
    MetaClassDescription* GetMetaClassDescription() const override;

    GE_META_CLASS("DlgChildSetChoicesChildPre", 0);
};

class DlgChildSetChoicesChildPost : public DlgChildSet {
public:
    MetaClassDescription* GetChildMetaClassDescription() const override;
    MetaClassDescription* GetMetaClassDescription() const override;

    GE_META_CLASS("DlgChildSetChoicesChildPost", 0);
};
