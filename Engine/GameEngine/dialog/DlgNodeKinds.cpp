#include "dialog/DlgNodeKinds.h"

#include "dialog/DlgClassRegistry.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "resource/PropertySet.h"

// The description getter, static class flags and kind record of a node kind.
#define GE_DLG_NODE_KIND_DEFS(Class, FlagWord)                                                    \
    MetaClassDescription* Class::GetMetaClassDescription() const {                               \
        return ::GetMetaClassDescription<Class>();                                                \
    }                                                                                             \
    const uint32_t* Class::GetClassFlags() const {                                                \
        static const uint32_t flags = FlagWord;                                                   \
        return &flags;                                                                            \
    }                                                                                             \
    const DlgNodeClassInfo* Class::GetTypeSymbol() const { return &DlgNodeClassRecord<Class>(); }

#define GE_DLG_CHILD_KIND_DEFS(Class)                                                             \
    MetaClassDescription* Class::GetMetaClassDescription() const {                               \
        return ::GetMetaClassDescription<Class>();                                                \
    }                                                                                             \
    const DlgChildClassInfo* Class::GetTypeSymbol() const { return &DlgChildClassRecord<Class>(); }

#define GE_DLG_CHILD_SET_DEFS(Set, Child)                                                         \
    MetaClassDescription* Set::GetChildMetaClassDescription() const {                            \
        return ::GetMetaClassDescription<Child>();                                                \
    }                                                                                             \
    MetaClassDescription* Set::GetMetaClassDescription() const { return ::GetMetaClassDescription<Set>(); } \
    void Set::BuildMetaClass(MetaClassDescription& d) { GE_META_BASE(d, Set, DlgChildSet); }

namespace {

// Appends one set; the array's size afterwards.
int32_t DlgKindsAppendSet(std::vector<DlgChildSet*>& out, const DlgChildSet* set) {
    out.push_back(const_cast<DlgChildSet*>(set));
    return int32_t(out.size());
}

bool gDlgScriptNodeBlockingDefault = false;

} // namespace

// ---- Choices

DlgNodeChoices::DlgNodeChoices() : DlgNode(eDlgCC_Unspecified) { RegisterSets(); }

DlgNodeChoices::DlgNodeChoices(const DlgNodeChoices& other)
    : DlgNode(other), mChoices(other.mChoices), mPreChoice(other.mPreChoice), mPostChoice(other.mPostChoice) {
    RegisterSets();
}

DlgNodeChoices& DlgNodeChoices::operator=(const DlgNodeChoices& other) {
    if (this == &other) return *this;
    DlgNode::operator=(other);
    mChoices = other.mChoices;
    mPreChoice = other.mPreChoice;
    mPostChoice = other.mPostChoice;
    return *this;
}

DlgNodeChoices::~DlgNodeChoices() { mChildSets.clear(); }

void DlgNodeChoices::RegisterSets() {
    AddChildSet(Symbol("choices"), &mChoices);
    AddChildSet(Symbol("pre-choices"), &mPreChoice);
    AddChildSet(Symbol("post-choices"), &mPostChoice);
}

int32_t DlgNodeChoices::GetChildSets(std::vector<DlgChildSet*>& out) const {
    out.push_back(const_cast<DlgChildSetChoicesChildPre*>(&mPreChoice));
    out.push_back(const_cast<DlgChildSetChoice*>(&mChoices));
    out.push_back(const_cast<DlgChildSetChoicesChildPost*>(&mPostChoice));
    return int32_t(out.size());
}

DlgChoicesChildPre* DlgNodeChoices::GetPreChoice() const {
    return mPreChoice.GetSize() > 0 ? dynamic_cast<DlgChoicesChildPre*>(mPreChoice.GetChild(0)) : nullptr;
}

DlgChoicesChildPost* DlgNodeChoices::GetPostChoice() const {
    return mPostChoice.GetSize() > 0 ? dynamic_cast<DlgChoicesChildPost*>(mPostChoice.GetChild(0)) : nullptr;
}

GE_DLG_NODE_KIND_DEFS(DlgNodeChoices, 0x61)

void DlgNodeChoices::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DlgNodeChoices, DlgNode);
    GE_META_MEMBER(d, DlgNodeChoices, mChoices, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, DlgNodeChoices, mPreChoice, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, DlgNodeChoices, mPostChoice, MemberFlag_NoEquivalence);
}

bool ApplyChoicePresentationPreference(PropertySet* prefs) {
    if (!prefs) return false;
    Handle<PropertySet> chosen;
    if (!prefs->GetKeyValue(Symbol("Choice Presentation Properties"), chosen, true) || chosen.IsEmpty()) return false;
    if (!chosen.GetObject()) return false;
    Handle<PropertySet> presentation = GetChoicePresentationProps();
    PropertySet* set = presentation.GetObject();
    if (!set) return false;
    set->ClearParents();
    return set->AddParent(chosen, false);
}

// ---- Conditional

GE_DLG_CHILD_KIND_DEFS(DlgConditionalCase)
void DlgConditionalCase::BuildMetaClass(MetaClassDescription& d) { GE_META_BASE(d, DlgConditionalCase, DlgChild); }

GE_DLG_CHILD_SET_DEFS(DlgChildSetConditionalCase, DlgConditionalCase)

DlgNodeConditional& DlgNodeConditional::operator=(const DlgNodeConditional& other) {
    if (this == &other) return *this;
    DlgNode::operator=(other);
    mCases = other.mCases;
    return *this;
}

int32_t DlgNodeConditional::GetChildSets(std::vector<DlgChildSet*>& out) const {
    return DlgKindsAppendSet(out, &mCases);
}

GE_DLG_NODE_KIND_DEFS(DlgNodeConditional, 0x62)

void DlgNodeConditional::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DlgNodeConditional, DlgNode);
    GE_META_MEMBER(d, DlgNodeConditional, mCases, MemberFlag_NoEquivalence);
}

// ---- Sequence

GE_DLG_CHILD_KIND_DEFS(DlgNodeSequence::Element)

void DlgNodeSequence::Element::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, Element, DlgChild);
    // Pushed so that, from the head, the repeat list reads the counts "eOne".."eSix", then
    // "eIndefinitely", then the bound, and the position list reads lowest first.
    GE_META_MEMBER(d, Element, mRepeat, MemberFlag_EnumIntValue)
        .AddEnum("eMaxPlusOne", eMaxPlusOne, 0x20)
        .AddEnum("eIndefinitely", eIndefinitely)
        .AddEnum("eSix", eSix)
        .AddEnum("eFive", eFive)
        .AddEnum("eFour", eFour)
        .AddEnum("eThree", eThree)
        .AddEnum("eTwo", eTwo)
        .AddEnum("eOne", eOne);
    GE_META_MEMBER(d, Element, mPlayPosition, MemberFlag_EnumIntValue)
        .AddEnum("eLast", eLast)
        .AddEnum("eFirst", eFirst)
        .AddEnum("eUnspecified", eUnspecified);
}

GE_DLG_CHILD_SET_DEFS(DlgNodeSequence::DlgChildSetElement, DlgNodeSequence::Element)

DlgNodeSequence& DlgNodeSequence::operator=(const DlgNodeSequence& other) {
    if (this == &other) return *this;
    DlgNode::operator=(other);
    mPlaybackMode = other.mPlaybackMode;
    mLifetimeMode = other.mLifetimeMode;
    mElements = other.mElements;
    mElemUseCriteria = other.mElemUseCriteria;
    return *this;
}

int32_t DlgNodeSequence::GetChildSets(std::vector<DlgChildSet*>& out) const {
    return DlgKindsAppendSet(out, &mElements);
}

GE_DLG_NODE_KIND_DEFS(DlgNodeSequence, 0x62)

void DlgNodeSequence::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DlgNodeSequence, DlgNode);
    GE_META_MEMBER(d, DlgNodeSequence, mElements, MemberFlag_NoEquivalence);
    // Pushed from the highest value down, so both lists read lowest first.
    GE_META_MEMBER(d, DlgNodeSequence, mPlaybackMode, MemberFlag_EnumIntValue)
        .AddEnum("eShuffle", eShuffle)
        .AddEnum("eSequential", eSequential);
    GE_META_MEMBER(d, DlgNodeSequence, mLifetimeMode, MemberFlag_EnumIntValue)
        .AddEnum("eSingleSequenceRepeatFinal", eSingleSequenceRepeatFinal)
        .AddEnum("eSingleSequence", eSingleSequence)
        .AddEnum("eLooping", eLooping);
    GE_META_MEMBER(d, DlgNodeSequence, mElemUseCriteria, MemberFlag_NoEquivalence);
}

// ---- Parallel

GE_DLG_CHILD_KIND_DEFS(DlgNodeParallel::PElement)
void DlgNodeParallel::PElement::BuildMetaClass(MetaClassDescription& d) { GE_META_BASE(d, PElement, DlgChild); }

GE_DLG_CHILD_SET_DEFS(DlgNodeParallel::DlgChildSetElement, DlgNodeParallel::PElement)

DlgNodeParallel& DlgNodeParallel::operator=(const DlgNodeParallel& other) {
    if (this == &other) return *this;
    DlgNode::operator=(other);
    mPElements = other.mPElements;
    mElemUseCriteria = other.mElemUseCriteria;
    return *this;
}

int32_t DlgNodeParallel::GetChildSets(std::vector<DlgChildSet*>& out) const {
    return DlgKindsAppendSet(out, &mPElements);
}

GE_DLG_NODE_KIND_DEFS(DlgNodeParallel, 0x62)

void DlgNodeParallel::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DlgNodeParallel, DlgNode);
    GE_META_MEMBER(d, DlgNodeParallel, mPElements, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, DlgNodeParallel, mElemUseCriteria, MemberFlag_NoEquivalence);
}

// ---- Jump

GE_DLG_NODE_KIND_DEFS(DlgNodeJump, 0x02)

void DlgNodeJump::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DlgNodeJump, DlgNode);
    GE_META_MEMBER(d, DlgNodeJump, mJumpToLink, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, DlgNodeJump, mJumpToName, 0);
    GE_META_MEMBER(d, DlgNodeJump, mJumpTargetClass, MemberFlag_EnumIntValue)
        .AddEnum("eToName", eToName)
        .AddEnum("eToParent", eToParent);
    GE_META_MEMBER(d, DlgNodeJump, mJumpBehavior, MemberFlag_EnumIntValue)
        .AddEnum("eJumpAndExecute", eJumpAndExecute)
        .AddEnum("eJumpExecuteAndReturn", eJumpExecuteAndReturn)
        .AddEnum("eReturn", eReturn);
    GE_META_MEMBER(d, DlgNodeJump, mChoiceTransparency, 0);
    GE_META_MEMBER(d, DlgNodeJump, mVisibilityBehavior, MemberFlag_EnumIntValue)
        .AddEnum("eIgnoreVisibility", eIgnoreVisibility)
        .AddEnum("eObeyVisibility", eObeyVisibility)
        .AddEnum("eReturn", eVisReturn);
    GE_META_MEMBER(d, DlgNodeJump, mhJumpToDlg, 0);
}

// ---- Simple kinds

GE_DLG_NODE_KIND_DEFS(DlgNodeCancelChoices, 0x01)
void DlgNodeCancelChoices::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DlgNodeCancelChoices, DlgNode);
    GE_META_MEMBER(d, DlgNodeCancelChoices, mCancelGroup, MemberFlag_NoEquivalence);
}

GE_DLG_NODE_KIND_DEFS(DlgNodeChore, 0x01)

int DlgNodeChore::MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg) {
    return Meta::MetaOperation_Serialize(obj, desc, m, arg) == eMetaOp_Fail ? eMetaOp_Fail : eMetaOp_Succeed;
}

int DlgNodeChore::MetaOperation_Preload(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* node = static_cast<DlgNodeChore*>(obj);
    if (!node) return eMetaOp_Fail;
    if (HandleObjectInfo* record = node->mChore.GetHandleObjectInfo())
        record->Preload(arg ? *static_cast<const float*>(arg) : 0.0f);
    return eMetaOp_Succeed;
}

void DlgNodeChore::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, DlgNodeChore, mChore, 0);
    GE_META_MEMBER(d, DlgNodeChore, mPriority, 0);
    GE_META_MEMBER(d, DlgNodeChore, mLooping, 0);
    GE_META_BASE(d, DlgNodeChore, DlgNode);
    d.InstallOperation(::MetaOperation_Serialize, &DlgNodeChore::MetaOperation_Serialize);
    d.InstallOperation(MetaOperation_PreloadDependantResources, &DlgNodeChore::MetaOperation_Preload);
}

GE_DLG_NODE_KIND_DEFS(DlgNodeExit, 0x01)
void DlgNodeExit::BuildMetaClass(MetaClassDescription& d) { GE_META_BASE(d, DlgNodeExit, DlgNode); }

GE_DLG_NODE_KIND_DEFS(DlgNodeIdle, 0x01)
void DlgNodeIdle::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DlgNodeIdle, DlgNode);
    GE_META_MEMBER(d, DlgNodeIdle, mhIdle, 0);
    GE_META_MEMBER(d, DlgNodeIdle, mOverrideOptionTime, MemberFlag_EnumIntValue)
        .AddEnum("eUseDefaults", eUseDefaults)
        .AddEnum("eOverride", eOverride);
    GE_META_MEMBER(d, DlgNodeIdle, mOverrideOptionStyle, MemberFlag_EnumIntValue)
        .AddEnum("eUseDefaults", eUseDefaults)
        .AddEnum("eOverride", eOverride);
    GE_META_MEMBER(d, DlgNodeIdle, mTransitionTimeOverride, 0);
    GE_META_MEMBER(d, DlgNodeIdle, mTransitionStyleOverride, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, DlgNodeIdle, mIdleSlot, MemberFlag_NoEquivalence);
}

GE_DLG_NODE_KIND_DEFS(DlgNodeLogic, 0x01)
void DlgNodeLogic::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DlgNodeLogic, DlgNode);
    GE_META_MEMBER(d, DlgNodeLogic, mRule, 0);
}

GE_DLG_NODE_KIND_DEFS(DlgNodeNotes, 0x48)
void DlgNodeNotes::BuildMetaClass(MetaClassDescription& d) {
    d.InstallOperation(MetaOperation_Op4, &DlgOperationDone);
    GE_META_BASE(d, DlgNodeNotes, DlgNode);
    GE_META_MEMBER(d, DlgNodeNotes, mNoteText, MemberFlag_NoEquivalence);
}

GE_DLG_NODE_KIND_DEFS(DlgNodeMarker, 0x01)
void DlgNodeMarker::BuildMetaClass(MetaClassDescription& d) {
    d.InstallOperation(MetaOperation_Op4, &DlgOperationDone);
    GE_META_BASE(d, DlgNodeMarker, DlgNode);
}

bool GetScriptNodeBlockingDefault() { return gDlgScriptNodeBlockingDefault; }
void SetScriptNodeBlockingDefault(bool blocking) { gDlgScriptNodeBlockingDefault = blocking; }

GE_DLG_NODE_KIND_DEFS(DlgNodeScript, 0x01)
void DlgNodeScript::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DlgNodeScript, DlgNode);
    GE_META_MEMBER(d, DlgNodeScript, mScriptText, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, DlgNodeScript, mbBlocking, 0);
    GE_META_MEMBER(d, DlgNodeScript, mbExecuteOnInstanceRetire, 0);
}

GE_DLG_NODE_KIND_DEFS(DlgNodeStart, 0x42)
void DlgNodeStart::BuildMetaClass(MetaClassDescription& d) { GE_META_BASE(d, DlgNodeStart, DlgNode); }

int32_t DlgNodeStart::GetOutputIndex() {
    // Asking for the set would make one: look only when it exists.
    if (!mDlgObjectProps.HasProps(DlgObjectProps::eGroup_Production)) return kNoOutputIndex;
    PropertySet* production = mDlgObjectProps.GetProps(DlgObjectProps::eGroup_Production);
    int32_t index = kNoOutputIndex;
    if (production && production->GetKeyValue(Symbol("Output Index"), index, true)) return index;
    return kNoOutputIndex;
}

GE_DLG_NODE_KIND_DEFS(DlgNodeText, 0x54)
void DlgNodeText::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DlgNodeText, DlgNode);
    GE_META_MEMBER(d, DlgNodeText, mLangResProxy, MemberFlag_NoEquivalence);
}

GE_DLG_NODE_KIND_DEFS(DlgNodeWait, 0x01)
void DlgNodeWait::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DlgNodeWait, DlgNode);
    GE_META_BASE(d, DlgNodeWait, DlgConditionSet);
}
