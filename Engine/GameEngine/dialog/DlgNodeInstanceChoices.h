#pragma once
// The node instances that decide rather than play: choices (offers the visible choices that
// lead somewhere by publishing them into the dialog's run set, then finishes), cancel
// choices (withdraws every published choice) and conditional (runs the chain of the first
// case that holds as a nested dialog). The published choices are selected asynchronously:
// a script fires a choice's input condition and the manager's per-frame selection pass
// jumps the dialog into the chain of the choice whose conditions hold.
//
// Main thread only.
#include <cstdint>

#include "core/Ptr.h"
#include "dialog/DlgConditionInstance.h"
#include "dialog/DlgExecutor.h"
#include "dialog/DlgNodeInstance.h"
#include "dialog/DlgNodeInstanceOrganizer.h"
#include "meta/DCArray.h"
#include <map>

class DlgChoice;
class DlgNodeChoices;
class DlgChoiceInstance;
class DlgVisitorPropCollector;

// Published choice instances are held by these Ptrs (counted through their context part).
void PtrModifyRefCount(DlgChoiceInstance* instance, int delta);

class DlgNodeInstanceChoices : public DlgNodeInstance {
public:
    DlgNodeInstanceChoices(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, DlgNode* node);
    ~DlgNodeInstanceChoices() override;
    void Accept(const Ptr<DlgContextVisitor>& visitor) override {
        if (visitor) visitor->VisitChoices(Ptr<DlgNodeInstanceChoices>(this));
    }
    // Play: drops what the node published before, publishes the visible choices that lead
    // somewhere and finishes in the same step.
    int32_t Update() override;
    // A new child instance (a choice instance for a choice) for the id among the "choices",
    // "pre-choices" and "post-choices" sets; null when none holds it or the node is gone.
    Ptr<DlgChildInstance> FindChildInstance(const DlgObjID& id) override;
    // The ids of the choices whose visibility conditions hold, in the node's order.
    void CollectVisibleChoices(DCArray<DlgObjID>& out);
    // Publishes each choice that reaches an action node, with its display properties; calls
    // the choices-available list when one of them has an input condition.
    void GatherChoices(const DCArray<DlgObjID>& visible);
    void PublishChoice(const Ptr<DlgChoiceInstance>& choice, Symbol subset);

    // Runs the dry evaluations made while gathering.
    DlgExecutor mExecutor;
};

class DlgChoiceInstance : public DlgConditionSetInstance, public DlgChildInstance {
public:
    // The condition instances are built from choice's conditions (null: none).
    DlgChoiceInstance(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, DlgNode* parent,
                      const DlgObjID& childID, DlgChoice* choice);
    ~DlgChoiceInstance() override;

    // The choices node of mNodeID in the owner's graph; null without owner, graph or node.
    DlgNodeChoices* GetChoicesNode();
    // The choice of mChoiceID in that node's choices.
    DlgChoice* GetChoice();
    // The text of the first line of the first exchange the choice's chain reaches; empty
    // when none.
    String GetDisplayText();
    // Empties mDisplayProps, then copies props in (keys and parents).
    void SetDisplayProps(PropertySet* props);

    DlgObjID mNodeID;
    DlgObjID mChoiceID;
    PropertySet mDisplayProps;
    Ptr<DlgNodeInstanceChoices> mpOwner;
};

// Arrays of published choices are values of the run set; they are never stored.
template <> struct MetaClassTraits<Ptr<DlgChoiceInstance>> {
    static constexpr const char* kName = "Ptr<DlgChoiceInstance>";
    static constexpr uint32_t kFlags = MetaFlag_NotSerialized;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription&) {}
};
using DlgChoiceInstanceArray = DCArray<Ptr<DlgChoiceInstance>>;

// The published choices of a dialog in its run set: a sub-set per state, keyed by the
// choices node's id taken as a 64-bit Symbol.
namespace DlgChoices {

constexpr const char* kActiveKey = "dlg active instance choices";
constexpr const char* kPendingKey = "dlg pending instance choices";
constexpr const char* kDisplayTextKey = "Choice Display Text";
constexpr const char* kIconKey = "Choice Icon";

// The sub-set under key, made empty when missing; null without a run set.
PropertySet* GetChoiceSubset(const Ptr<DlgContext>& context, Symbol key);
// Empties the sub-set when it exists; the key stays.
void ClearChoiceSubset(const Ptr<DlgContext>& context, Symbol key);
// The node's array in the sub-set, made empty when missing.
DlgChoiceInstanceArray* GetChoiceList(PropertySet& subset, const DlgObjID& node);
// Releases the node's array and removes its key.
void ClearChoiceList(PropertySet& subset, const DlgObjID& node);
void ClearNodeChoices(const Ptr<DlgContext>& context, const DlgObjID& node, Symbol key);
// Every array of the sub-set, then the sub-set key itself.
void ClearAllChoiceLists(const Ptr<DlgContext>& context, Symbol key);
// The active arrays in ascending key order, each in its own order.
void GetActiveChoices(const Ptr<DlgContext>& context, DCArray<Ptr<DlgChoiceInstance>>& out);
// At a dialog's end: both sub-sets go.
void ClearInstanceChoices(const Ptr<DlgContext>& context);
// Both sub-sets emptied (keys kept), then the choices-changed list with the dialog id.
void CancelInstanceChoices(const Ptr<DlgContext>& context);
// The selection pass of one dialog: posts a jump (500) into the chain of each published
// choice whose conditions now hold and drops that node's published choices.
void ProcessChoiceSelection(const Ptr<DlgInstance>& instance);
// Pauses or resumes the conditions of every offered choice of the dialog.
void PauseChoices(const Ptr<DlgContext>& context, bool pause);
// The criteria of the gathering: A, the jump kind (the display-property run stops there);
// B, any node of class flag 0x01 (a choice that reaches none is not offered).
DlgNodeCriteria JumpCriteria();
DlgNodeCriteria ActionCriteria();
// Attaches a collector of group 1 whose filter holds the keys of the choice presentation
// set (with its parents).
Ptr<DlgVisitorPropCollector> AddDisplayCollector(const Ptr<DlgContext>& context);
// Puts the selection pass and the end-of-dialog clearing into the dialog manager.
void InstallManagerSteps();

} // namespace DlgChoices

class DlgNodeInstanceCancelChoices : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    void Accept(const Ptr<DlgContextVisitor>& visitor) override {
        if (visitor) visitor->VisitCancelChoices(Ptr<DlgNodeInstanceCancelChoices>(this));
    }
    // Play: withdraws every choice the dialog offers and finishes.
    int32_t Update() override;
};

class DlgConditionalCaseInstance : public DlgChildInstance {
public:
    using DlgChildInstance::DlgChildInstance;
};

class DlgNodeInstanceConditional : public DlgNodeInstance, public DlgNodeInstanceOrganizer {
public:
    DlgNodeInstanceConditional(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, DlgNode* node);
    ~DlgNodeInstanceConditional() override;
    void Accept(const Ptr<DlgContextVisitor>& visitor) override {
        if (visitor) visitor->VisitConditional(Ptr<DlgNodeInstanceConditional>(this));
    }
    // The base step, then one case instance per case.
    void SetVisDiedOff() override;
    void RebuildCaseInstances();
    int32_t Update() override;
    Ptr<DlgNodeInstance> GetActiveNodeInstance() override;
    // A new case instance for id (not checked against the cases); null when the node is gone.
    Ptr<DlgChildInstance> FindChildInstance(const DlgObjID& id) override;
    void Stop() override;
    Ptr<DlgInstance> GetSubInstance() override;
    // The first case that holds, without visiting, calling back or marking anything.
    bool HasActiveChild(DlgObjID& child) override;
    // The first node of the chain of the first case that holds (null id when none); the
    // case's id in outCase; dlg receives this instance's graph.
    DlgObjID ChooseChild(int32_t runMode, DlgObjID& outCase, bool markEntered, bool recordDiedOff,
                         Handle<Dlg>& dlg) override;

    std::map<DlgObjID, Ptr<DlgConditionalCaseInstance>, DlgObjIDLess> mCaseInstances;
};
