#include "dialog/DlgClassRegistry.h"

#include <new>

#include "dialog/Dlg.h"
#include "dialog/DlgCondition.h"
#include "dialog/DlgExecutor.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgNodeInstanceChoices.h"
#include "dialog/DlgNodeKinds.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"

namespace {

DCArray<Ptr<DlgNodeClassInfo>>& DlgRegistryNodes() {
    static DCArray<Ptr<DlgNodeClassInfo>> nodes;
    return nodes;
}

DCArray<Ptr<DlgChildClassInfo>>& DlgRegistryChildren() {
    static DCArray<Ptr<DlgChildClassInfo>> children;
    return children;
}

// One default-constructed prototype per registered kind, made at registration and deleted
// when the kinds are cleared: a prototype built while a game runs takes what its kind's
// constructor binds (a logic node's rule holds the game-logic set), and must not keep it
// past the dialog system's shutdown.
template <class K, class Base> K& DlgRegistryPrototype(Base*& slot) {
    if (!slot) slot = new K();
    return static_cast<K&>(*slot);
}

template <class K> class DlgNodeFactoryOf final : public DlgNodeFactory {
public:
    DlgNode* Create() const override {
        auto* node = static_cast<K*>(::GetMetaClassDescription<K>()->NewObject());
        if (!node) return nullptr;
        node->ResolveDefaults();
        return node;
    }
};

template <class K> DlgNodeFactory& DlgRegistryFactory() {
    static DlgNodeFactoryOf<K> factory;
    return factory;
}

template <class K> void DlgRegisterNode(const char* name) {
    // Stored graphs name kinds by class: make the description known by name.
    ::GetMetaClassDescription<K>();
    DlgNodeClassInfo& record = DlgNodeClassRecord<K>();
    K& prototype = DlgRegistryPrototype<K>(record.mpPrototype);
    record.mName = Symbol(name);
    record.mType = prototype.GetType();
    record.mClassFlags = *prototype.GetClassFlags();
    record.mpFactory = &DlgRegistryFactory<K>();
    DlgRegistryNodes().EmplaceBack(&record);
}

template <class K> void DlgRegisterChild(const char* name, uint32_t classFlags) {
    ::GetMetaClassDescription<K>();
    DlgChildClassInfo& record = DlgChildClassRecord<K>();
    K& prototype = DlgRegistryPrototype<K>(record.mpPrototype);
    record.mName = Symbol(name);
    record.mType = prototype.GetType();
    record.mClassFlags = classFlags;
    DlgRegistryChildren().EmplaceBack(&record);
}

struct DlgFolderChildRecordTag {};

} // namespace

void DlgNodeDelete(DlgNode* node) {
    if (!node) return;
    node->GetMetaClassDescription()->DeleteObject(node->GetObjectPtr());
}

const DCArray<Ptr<DlgNodeClassInfo>>& GetDlgNodeClasses() { return DlgRegistryNodes(); }
const DCArray<Ptr<DlgChildClassInfo>>& GetDlgChildClasses() { return DlgRegistryChildren(); }

void RegisterDlgNodeClasses() {
    DlgRegisterNode<DlgNodeCancelChoices>("Cancel Choices");
    DlgRegisterNode<DlgNodeChoices>("Choices");
    DlgRegisterNode<DlgNodeConditional>("Conditional");
    DlgRegisterNode<DlgNodeChore>("Chore");
    DlgRegisterNode<DlgNodeExchange>("Exchange");
    DlgRegisterNode<DlgNodeExit>("Exit");
    DlgRegisterNode<DlgNodeIdle>("Idle");
    DlgRegisterNode<DlgNodeJump>("Jump");
    DlgRegisterNode<DlgNodeLogic>("Logic");
    DlgRegisterNode<DlgNodeNotes>("Notes");
    DlgRegisterNode<DlgNodeMarker>("Marker");
    DlgRegisterNode<DlgNodeScript>("Script");
    DlgRegisterNode<DlgNodeSequence>("Sequence");
    DlgRegisterNode<DlgNodeParallel>("Parallel");
    DlgRegisterNode<DlgNodeStart>("Start");
    DlgRegisterNode<DlgNodeText>("Text");
    DlgRegisterNode<DlgNodeWait>("Wait");
}

void RegisterDlgChildClasses() {
    DlgRegisterChild<DlgChoice>("Choice", 0x01);
    DlgRegisterChild<DlgChoicesChildPre>("Pre-Choice", 0x01);
    DlgRegisterChild<DlgChoicesChildPost>("Post-Choice", 0x01);
    DlgRegisterChild<DlgConditionalCase>("Case", 0x02);
    DlgRegisterChild<DlgNodeSequence::Element>("Element", 0x0a);
    DlgRegisterChild<DlgNodeParallel::PElement>("PElement", 0x10);
}

namespace {

// Deletes the prototypes, then empties the array (its storage kept). A record listed twice
// has no prototype left at its second entry.
template <class Info> void ClearDlgRegistry(DCArray<Ptr<Info>>& records) {
    for (Ptr<Info>& entry : records) {
        if (entry) {
            delete entry->mpPrototype;
            entry->mpPrototype = nullptr;
        }
        entry = nullptr;
    }
    records.SetSize(0);
}

} // namespace

void ClearDlgNodeClasses() { ClearDlgRegistry(DlgRegistryNodes()); }

void ClearDlgChildClasses() { ClearDlgRegistry(DlgRegistryChildren()); }

void RegisterDlgGraphClasses() {
    if (DlgRegistryNodes().IsEmpty()) RegisterDlgNodeClasses();
    if (DlgRegistryChildren().IsEmpty()) RegisterDlgChildClasses();
    ::GetMetaClassDescription<DlgFolderChild>();
    ::GetMetaClassDescription<DlgConditionRule>();
    ::GetMetaClassDescription<DlgConditionTime>();
    ::GetMetaClassDescription<DlgConditionInput>();
    // The runtime steps that the kinds bring: the choice pass, the end-of-dialog choice
    // clearing and the downstream visibility test's run.
    DlgChoices::InstallManagerSteps();
    InstallDlgDownstreamEvaluation();
}

void ClearDlgGraphClasses() {
    ClearDlgNodeClasses();
    ClearDlgChildClasses();
}

const DlgChildClassInfo* GetDlgFolderChildClassInfo() { return &DlgChildClassRecord<DlgFolderChildRecordTag>(); }
