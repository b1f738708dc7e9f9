#pragma once
// The running side of a sequence node: each visit runs the chain of one element, the next
// visit the next one, in authored or shuffled order, with per-element uses, cycles that
// rebuild the order, and lifetimes that stop after one pass or repeat the final element.
// The position lives in the dialog state set under keys of the node's id, so the next
// dialog (and a saved game) goes on where the last one stopped.
//
// Main thread only.
#include <cstdint>
#include <vector>

#include "core/Ptr.h"
#include "dialog/DlgNodeInstance.h"
#include "dialog/DlgNodeInstanceOrganizer.h"
#include "dialog/DlgNodeKinds.h"
#include "meta/MetaClass.h"

class DlgNodeInstanceSequence : public DlgNodeInstance, public DlgNodeInstanceOrganizer {
public:
    // State key numbers; the names follow the node's id in the key.
    enum StateKey : int32_t {
        eKeyCompleteCycles = 1,
        eKeyCurElemIndex = 2,
        eKeyFinished = 4,
        eKeyFinalShuffle = 5,
        eKeyElemData = 6,
        eKeyElemUsesInCycle = 7,
    };
    // Uses of an element whose repeat is the end marker eMaxPlusOne (one more than eSix).
    static constexpr int32_t kMaxPlusOneUses = 7;
    // Uses that never run out.
    static constexpr int32_t kUnlimitedUses = -1;

    // The stored form of one entry of the play order.
    struct ElemInstanceData {
        DlgObjID mElemID;
        int32_t miCurNumUsesRemaining = 0;
        GE_META_CLASS("DlgNodeInstanceSequence::ElemInstanceData", 0);
    };

    // One element in the play order: its id and the uses it has left.
    class ElemInstance : public DlgChildInstance {
    public:
        // Takes its uses from the element's repeat (none when the element is not found).
        ElemInstance(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, DlgNode* node, const DlgObjID& elemID);
        DlgObjID mElemID;
        int32_t miCurNumUsesRemaining = 0;
    };

    DlgNodeInstanceSequence(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, DlgNode* node);
    ~DlgNodeInstanceSequence() override;

    void Accept(const Ptr<DlgContextVisitor>& visitor) override {
        if (visitor) visitor->VisitSequence(Ptr<DlgNodeInstanceSequence>(this));
    }
    // The reset: the died-off key, a fresh position, the state keys, then the saved state
    // (or a new order) with the position on a playable element.
    void SetVisDiedOff() override;
    int32_t Update() override;
    Ptr<DlgNodeInstance> GetActiveNodeInstance() override { return GetChildActiveNodeInstance(); }
    // A new element instance for the id (never one of the order's); null when the node is gone.
    Ptr<DlgChildInstance> FindChildInstance(const DlgObjID& id) override;
    void Stop() override;
    Ptr<DlgInstance> GetSubInstance() override { return GetChildInstance(); }
    // The element a silent choice would run (this may move the position, never use it).
    bool HasActiveChild(DlgObjID& child) override;
    void LoadState() override;
    void SaveState() override;
    bool HasSavedState() override;
    void RegisterStateKeys() override;
    // The base test, and a finished single pass is invisible.
    bool IsVisible(DlgStatePropKeyOwner& owner, const Ptr<DlgContext>& context) override;

    // The first node of the chosen element's chain, or the null id. Play and counting runs
    // use the element up and move on once it has no use left; silent runs use nothing.
    DlgObjID ChooseChild(int32_t runMode, DlgObjID& child, bool markEntered, bool recordDiedOff,
                         Handle<Dlg>& dlg) override;

    int32_t miCurElemIndex = 0;
    int32_t miCompleteCycles = 0;
    bool mbFinished = false;
    int32_t miElemUsesInCycle = 0;
    DlgObjID mFinalShuffleElemID;
    std::vector<Ptr<ElemInstance>> mPlayOrder;

private:
    DlgNodeSequence* GetSequence() const;
    Ptr<ElemInstance> MakeElemInstance(const DlgObjID& id);
    ElemInstance* GetCurrentElement() const;
    // An element of the node, visible, with uses left.
    bool IsPlayable(ElemInstance* element);
    void InitState();
    void RebuildPlayOrder();
    void BuildPlayOrder();
    void ShuffleInto(std::vector<Ptr<ElemInstance>>& middle);
    bool AdvanceToPlayable();
    bool ConsumeCurrentElement(bool recordDiedOff);
    // The saved order names exactly the node's elements.
    bool IsSavedOrderCurrent();
    // An element stored with unlimited uses that its repeat does not give.
    bool IsSavedOrderInconsistent();
    // The state set and this node's key of number; false when either is missing.
    bool StateKeyOf(int32_t number, PropertySet*& state, Symbol& key) const;
};
