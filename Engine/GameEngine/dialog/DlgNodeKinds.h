#pragma once
// The node kinds without lines: choices, the composite kinds (conditional, sequence,
// parallel) with their children and child sets, jump, and the simple kinds.
#include <cstdint>
#include <vector>

#include "anim/ResourceStandIns.h"
#include "dialog/DlgChoice.h"
#include "dialog/DlgNode.h"
#include "dialog/DlgNodeCriteria.h"
#include "resource/Handle.h"
#include "scene/Rule.h"
#include "text/DlgStandIns.h"
#include "text/LanguageResProxy.h"

// Every node kind: its type code, class flags and kind record.
#define GE_DLG_NODE_KIND(Class, TypeCode)                                                         \
    MetaClassDescription* GetMetaClassDescription() const override;                              \
    void* GetObjectPtr() override { return this; }                                                \
    const uint32_t* GetClassFlags() const override;                                               \
    int32_t GetType() const override { return TypeCode; }                                         \
    const DlgNodeClassInfo* GetTypeSymbol() const override;                                       \
    Ptr<DlgNodeInstance> CreateInstance(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg) override;

#define GE_DLG_CHILD_KIND(Class, TypeCode, Prefix)                                                \
    MetaClassDescription* GetMetaClassDescription() const override;                              \
    void* GetObjectPtr() override { return this; }                                                \
    int32_t GetType() const override { return TypeCode; }                                         \
    String GetNamePrefix() const override { return String(Prefix); }                              \
    const DlgChildClassInfo* GetTypeSymbol() const override;

// ---- Choices

class DlgNodeChoices : public DlgNode {
public:
    DlgNodeChoices();
    DlgNodeChoices(const DlgNodeChoices& other);
    DlgNodeChoices& operator=(const DlgNodeChoices& other);
    ~DlgNodeChoices() override;
    GE_DLG_NODE_KIND(DlgNodeChoices, 1)
    // Pre-choice first, then the choices, then the post-choice.
    int32_t GetChildSets(std::vector<DlgChildSet*>& out) const override;
    DlgChildSet* GetChildSet() const override { return const_cast<DlgChildSetChoice*>(&mChoices); }
    // The first child of the set when it is of the set's kind, else null.
    DlgChoicesChildPre* GetPreChoice() const;
    DlgChoicesChildPost* GetPostChoice() const;

    DlgChildSetChoice mChoices;
    DlgChildSetChoicesChildPre mPreChoice;
    DlgChildSetChoicesChildPost mPostChoice;

    GE_META_CLASS("DlgNodeChoices", 8);

private:
    void RegisterSets();
};

// Makes the set named by the preference "Choice Presentation Properties" the only parent
// of the choice presentation set. Reads the key again from prefs; an absent key, a key of
// another type or a set that cannot be loaded changes nothing. Answers whether it changed.
bool ApplyChoicePresentationPreference(PropertySet* prefs);

// ---- Conditional

class DlgConditionalCase : public DlgChild {
public:
    GE_DLG_CHILD_KIND(DlgConditionalCase, 104, "Case:")
    Ptr<DlgChildInstance> CreateInstance(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, DlgNode* parent,
                                         const DlgObjID& id) override;
    GE_META_CLASS("DlgConditionalCase", 8);
};

class DlgChildSetConditionalCase : public DlgChildSet {
public:
    MetaClassDescription* GetChildMetaClassDescription() const override;
    MetaClassDescription* GetMetaClassDescription() const override;
    GE_META_CLASS("DlgChildSetConditionalCase", 0);
};

class DlgNodeConditional : public DlgNode {
public:
    DlgNodeConditional() : DlgNode(eDlgCC_Unspecified) { AddChildSet(Symbol("cases"), &mCases); }
    DlgNodeConditional(const DlgNodeConditional& other) : DlgNode(other), mCases(other.mCases) {
        AddChildSet(Symbol("cases"), &mCases);
    }
    DlgNodeConditional& operator=(const DlgNodeConditional& other);
    ~DlgNodeConditional() override { mChildSets.clear(); }
    GE_DLG_NODE_KIND(DlgNodeConditional, 2)
    int32_t GetChildSets(std::vector<DlgChildSet*>& out) const override;
    DlgChildSet* GetChildSet() const override { return const_cast<DlgChildSetConditionalCase*>(&mCases); }

    DlgChildSetConditionalCase mCases;

    GE_META_CLASS("DlgNodeConditional", 8);
};

// ---- Sequence

class DlgNodeSequence : public DlgNode {
public:
    enum PlaybackMode : int32_t { eSequential = 1, eShuffle = 2 };
    enum LifetimeMode : int32_t { eLooping = 1, eSingleSequence = 2, eSingleSequenceRepeatFinal = 3 };

    class Element : public DlgChild {
    public:
        // A count of n plays is stored as n + 1.
        enum Repeat : int32_t {
            eIndefinitely = 1, eOne, eTwo, eThree, eFour, eFive, eSix, eMaxPlusOne
        };
        enum PlayPosition : int32_t { eUnspecified = 1, eFirst = 2, eLast = 3 };
        GE_DLG_CHILD_KIND(Element, 103, "Element:")

        int32_t mRepeat = eOne;
        int32_t mPlayPosition = eUnspecified;

        GE_META_CLASS("DlgNodeSequence::Element", 8);
    };

    class DlgChildSetElement : public DlgChildSet {
    public:
        MetaClassDescription* GetChildMetaClassDescription() const override;
        MetaClassDescription* GetMetaClassDescription() const override;
        GE_META_CLASS("DlgNodeSequence::DlgChildSetElement", 0);
    };

    DlgNodeSequence() : DlgNode(eDlgCC_Unspecified) { AddChildSet(Symbol("elements"), &mElements); }
    DlgNodeSequence(const DlgNodeSequence& other)
        : DlgNode(other), mPlaybackMode(other.mPlaybackMode), mLifetimeMode(other.mLifetimeMode),
          mElements(other.mElements), mElemUseCriteria(other.mElemUseCriteria) {
        AddChildSet(Symbol("elements"), &mElements);
    }
    DlgNodeSequence& operator=(const DlgNodeSequence& other);
    ~DlgNodeSequence() override { mChildSets.clear(); }
    GE_DLG_NODE_KIND(DlgNodeSequence, 10)
    int32_t GetChildSets(std::vector<DlgChildSet*>& out) const override;
    DlgChildSet* GetChildSet() const override { return const_cast<DlgChildSetElement*>(&mElements); }

    int32_t mPlaybackMode = eSequential;
    int32_t mLifetimeMode = eSingleSequenceRepeatFinal;
    DlgChildSetElement mElements;
    DlgNodeCriteria mElemUseCriteria;

    GE_META_CLASS("DlgNodeSequence", 8);
};

// ---- Parallel

class DlgNodeParallel : public DlgNode {
public:
    class PElement : public DlgChild {
    public:
        GE_DLG_CHILD_KIND(PElement, 106, "Element:")
        GE_META_CLASS("DlgNodeParallel::PElement", 8);
    };

    class DlgChildSetElement : public DlgChildSet {
    public:
        MetaClassDescription* GetChildMetaClassDescription() const override;
        MetaClassDescription* GetMetaClassDescription() const override;
        GE_META_CLASS("DlgNodeParallel::DlgChildSetElement", 0);
    };

    DlgNodeParallel() : DlgNode(eDlgCC_Unspecified) { AddChildSet(Symbol("pelements"), &mPElements); }
    DlgNodeParallel(const DlgNodeParallel& other)
        : DlgNode(other), mPElements(other.mPElements), mElemUseCriteria(other.mElemUseCriteria) {
        AddChildSet(Symbol("pelements"), &mPElements);
    }
    DlgNodeParallel& operator=(const DlgNodeParallel& other);
    ~DlgNodeParallel() override { mChildSets.clear(); }
    GE_DLG_NODE_KIND(DlgNodeParallel, 16)
    int32_t GetChildSets(std::vector<DlgChildSet*>& out) const override;
    DlgChildSet* GetChildSet() const override { return const_cast<DlgChildSetElement*>(&mPElements); }

    DlgChildSetElement mPElements;
    DlgNodeCriteria mElemUseCriteria;

    GE_META_CLASS("DlgNodeParallel", 8);
};

// ---- Jump

class DlgNodeJump : public DlgNode {
public:
    enum TargetClass : int32_t { eToName = 1, eToParent = 2 };
    enum Behavior : int32_t { eJumpAndExecute = 1, eJumpExecuteAndReturn = 2, eReturn = 3 };
    enum VisibilityBehavior : int32_t { eIgnoreVisibility = 1, eObeyVisibility = 2, eVisReturn = 3 };

    DlgNodeJump() : DlgNode(eDlgCC_Unspecified) {}
    GE_DLG_NODE_KIND(DlgNodeJump, 7)

    DlgNodeLink mJumpToLink;
    Symbol mJumpToName;
    int32_t mJumpTargetClass = eToName;
    int32_t mJumpBehavior = eJumpAndExecute;
    int32_t mVisibilityBehavior = eIgnoreVisibility;
    int32_t mChoiceTransparency = 0;
    Handle<Dlg> mhJumpToDlg;

    GE_META_CLASS("DlgNodeJump", 8);
};

// ---- The simple kinds

class DlgNodeCancelChoices : public DlgNode {
public:
    DlgNodeCancelChoices() : DlgNode(eDlgCC_Unspecified) {}
    GE_DLG_NODE_KIND(DlgNodeCancelChoices, 15)
    int32_t mCancelGroup = 1;
    GE_META_CLASS("DlgNodeCancelChoices", 8);
};

class DlgNodeChore : public DlgNode {
public:
    DlgNodeChore() : DlgNode(eDlgCC_Unspecified) {}
    GE_DLG_NODE_KIND(DlgNodeChore, 3)
    Handle<Chore> mChore;
    int32_t mPriority = 100;
    bool mLooping = false;
    // The memberwise serialiser's "not applicable" is reported as done.
    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
    // Preloads mChore at the caller's priority (arg: a float).
    static int MetaOperation_Preload(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
    GE_META_CLASS("DlgNodeChore", 8);
};

class DlgNodeExit : public DlgNode {
public:
    DlgNodeExit() : DlgNode(eDlgCC_Unspecified) {}
    GE_DLG_NODE_KIND(DlgNodeExit, 5)
    GE_META_CLASS("DlgNodeExit", 8);
};

class DlgNodeIdle : public DlgNode {
public:
    enum OverrideOption : int32_t { eUseDefaults = 1, eOverride = 2 };
    DlgNodeIdle() : DlgNode(eDlgCC_Unspecified) {}
    GE_DLG_NODE_KIND(DlgNodeIdle, 6)
    Handle<Chore> mhIdle;
    float mTransitionTimeOverride = 0.25f;
    int32_t mTransitionStyleOverride = 4;
    int32_t mIdleSlot = 1;
    int32_t mOverrideOptionTime = eUseDefaults;
    int32_t mOverrideOptionStyle = eUseDefaults;
    GE_META_CLASS("DlgNodeIdle", 8);
};

class DlgNodeLogic : public DlgNode {
public:
    DlgNodeLogic() : DlgNode(eDlgCC_Unspecified) {}
    GE_DLG_NODE_KIND(DlgNodeLogic, 8)
    Rule mRule;
    GE_META_CLASS("DlgNodeLogic", 8);
};

class DlgNodeNotes : public DlgNode {
public:
    DlgNodeNotes() : DlgNode(eDlgCC_Unspecified) {}
    GE_DLG_NODE_KIND(DlgNodeNotes, 14)
    String mNoteText;
    GE_META_CLASS("DlgNodeNotes", 8);
};

class DlgNodeMarker : public DlgNode {
public:
    DlgNodeMarker() : DlgNode(eDlgCC_Unspecified) {}
    GE_DLG_NODE_KIND(DlgNodeMarker, 17)
    GE_META_CLASS("DlgNodeMarker", 8);
};

// The blocking value new script nodes take (false until set).
bool GetScriptNodeBlockingDefault();
void SetScriptNodeBlockingDefault(bool blocking);

class DlgNodeScript : public DlgNode {
public:
    DlgNodeScript() : DlgNode(eDlgCC_Unspecified), mbBlocking(GetScriptNodeBlockingDefault()) {}
    GE_DLG_NODE_KIND(DlgNodeScript, 9)
    String mScriptText;
    bool mbBlocking;
    bool mbExecuteOnInstanceRetire = false;
    GE_META_CLASS("DlgNodeScript", 8);
};

class DlgNodeStart : public DlgNode {
public:
    static constexpr int32_t kNoOutputIndex = 10000;
    DlgNodeStart() : DlgNode(eDlgCC_Unspecified) {}
    GE_DLG_NODE_KIND(DlgNodeStart, 11)
    // "Output Index" of the production properties (parents searched), else 10000.
    int32_t GetOutputIndex();
    GE_META_CLASS("DlgNodeStart", 8);
};

class DlgNodeText : public DlgNode {
public:
    DlgNodeText() : DlgNode(eDlgCC_Unspecified) {}
    GE_DLG_NODE_KIND(DlgNodeText, 12)
    int32_t CollectLangResIDs(Set<int32_t>& out) const override {
        out.insert(int32_t(mLangResProxy.GetID()));
        return 1;
    }
    LanguageResProxy mLangResProxy;
    GE_META_CLASS("DlgNodeText", 8);
};

class DlgNodeWait : public DlgNode, public DlgConditionSet {
public:
    DlgNodeWait() : DlgNode(eDlgCC_Unspecified) {}
    GE_DLG_NODE_KIND(DlgNodeWait, 13)
    GE_META_CLASS("DlgNodeWait", 8);
};
