#include "dialog/DlgNodeInstanceSequence.h"

#include <algorithm>

#include "core/SharedRandom.h"
#include "dialog/Dlg.h"
#include "meta/DCArray.h"
#include "meta/IntrinsicTypes.h"

void DlgNodeInstanceSequence::ElemInstanceData::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, ElemInstanceData, mElemID, 0);
    GE_META_MEMBER(d, ElemInstanceData, miCurNumUsesRemaining, 0);
}

namespace {

const char* const kDlgSequenceKeyNames[] = {nullptr,         "complete cycles", "cur elem index",    nullptr,
                                            "finished",      "final shuffle",   "elem data",         "elem uses in cycle"};

// The uses a new element instance takes from the element's repeat.
int32_t DlgSequenceUsesOf(const DlgChild* child) {
    using Element = DlgNodeSequence::Element;
    const auto* element = dynamic_cast<const Element*>(child);
    if (!element) return 0;
    const int32_t repeat = element->mRepeat;
    if (repeat == Element::eIndefinitely) return DlgNodeInstanceSequence::kUnlimitedUses;
    if (repeat >= Element::eOne && repeat <= Element::eSix) return repeat - 1;
    if (repeat == Element::eMaxPlusOne) return DlgNodeInstanceSequence::kMaxPlusOneUses;
    return 0; // a repeat of no known value never plays
}

int32_t DlgSequencePositionOf(const DlgChild* child) {
    const auto* element = dynamic_cast<const DlgNodeSequence::Element*>(child);
    return element ? element->mPlayPosition : DlgNodeSequence::Element::eUnspecified;
}

} // namespace

DlgNodeInstanceSequence::ElemInstance::ElemInstance(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg,
                                                    DlgNode* node, const DlgObjID& elemID)
    : DlgChildInstance(context, dlg, node, elemID), mElemID(elemID), miCurNumUsesRemaining(DlgSequenceUsesOf(GetChild())) {}

DlgNodeInstanceSequence::DlgNodeInstanceSequence(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg, DlgNode* node)
    : DlgNodeInstance(context, dlg, node) {}

DlgNodeInstanceSequence::~DlgNodeInstanceSequence() = default;

DlgNodeSequence* DlgNodeInstanceSequence::GetSequence() const { return dynamic_cast<DlgNodeSequence*>(GetNode()); }

// ---- reset and state

void DlgNodeInstanceSequence::SetVisDiedOff() {
    DlgNodeInstance::SetVisDiedOff();
    mState = eNotStarted;
    miCurElemIndex = 0;
    mbFinished = false;
    miCompleteCycles = 0;
    miElemUsesInCycle = 0;
    mFinalShuffleElemID = DlgObjID();
    RegisterStateKeys();
    InitState();
}

void DlgNodeInstanceSequence::InitState() {
    if (HasSavedState()) LoadState();
    else RebuildPlayOrder();
    // Puts the position on a playable element without using it.
    DlgObjID child;
    Handle<Dlg> dlg = GetDlg();
    ChooseChild(eRunSilent, child, false, false, dlg);
    SaveState();
}

void DlgNodeInstanceSequence::RegisterStateKeys() {
    DlgNode* node = GetNode();
    if (!node) return;
    for (int32_t number : {eKeyCompleteCycles, eKeyCurElemIndex, eKeyFinished, eKeyFinalShuffle, eKeyElemData,
                           eKeyElemUsesInCycle})
        node->RegisterStateKey(node->mDlgObjID, number, String(kDlgSequenceKeyNames[number]));
}

bool DlgNodeInstanceSequence::StateKeyOf(int32_t number, PropertySet*& state, Symbol& key) const {
    DlgNode* node = GetNode();
    state = GetStateProps();
    if (!node || !state) return false;
    key = node->GetStateKey(number);
    return !(key == Symbol());
}

bool DlgNodeInstanceSequence::HasSavedState() {
    PropertySet* state = nullptr;
    Symbol key;
    // A key of another type is no saved state.
    return StateKeyOf(eKeyCompleteCycles, state, key) && state->GetKeyValuePtr<int32_t>(key, true) != nullptr;
}

void DlgNodeInstanceSequence::SaveState() {
    PropertySet* state = nullptr;
    Symbol key;
    if (!StateKeyOf(eKeyCompleteCycles, state, key)) return;
    DlgNode* node = GetNode();
    state->SetKeyValue(key, miCompleteCycles, true);
    state->SetKeyValue(node->GetStateKey(eKeyCurElemIndex), miCurElemIndex, true);
    state->SetKeyValue(node->GetStateKey(eKeyFinished), mbFinished, true);
    state->SetKeyValue(node->GetStateKey(eKeyFinalShuffle), mFinalShuffleElemID, true);
    state->SetKeyValue(node->GetStateKey(eKeyElemUsesInCycle), miElemUsesInCycle, true);
    DCArray<ElemInstanceData> data;
    for (const Ptr<ElemInstance>& element : mPlayOrder) {
        ElemInstanceData entry;
        entry.mElemID = element->mElemID;
        entry.miCurNumUsesRemaining = element->miCurNumUsesRemaining;
        data.PushBack(entry);
    }
    state->SetKeyValue(node->GetStateKey(eKeyElemData), data, true);
}

void DlgNodeInstanceSequence::LoadState() {
    PropertySet* state = nullptr;
    Symbol key;
    if (!StateKeyOf(eKeyCompleteCycles, state, key)) return;
    DlgNode* node = GetNode();
    state->GetKeyValue(key, miCompleteCycles, true);
    state->GetKeyValue(node->GetStateKey(eKeyCurElemIndex), miCurElemIndex, true);
    state->GetKeyValue(node->GetStateKey(eKeyFinished), mbFinished, true);
    state->GetKeyValue(node->GetStateKey(eKeyFinalShuffle), mFinalShuffleElemID, true);
    state->GetKeyValue(node->GetStateKey(eKeyElemUsesInCycle), miElemUsesInCycle, true);
    mPlayOrder.clear();
    if (auto* data = state->GetKeyValuePtr<DCArray<ElemInstanceData>>(node->GetStateKey(eKeyElemData), true)) {
        for (int32_t i = 0; i < data->GetSize(); ++i) {
            Ptr<ElemInstance> element = MakeElemInstance((*data)[i].mElemID);
            if (!element) break;
            element->miCurNumUsesRemaining = (*data)[i].miCurNumUsesRemaining;
            mPlayOrder.push_back(element);
        }
    }
    if (IsSavedOrderInconsistent() || !IsSavedOrderCurrent()) RebuildPlayOrder();
}

bool DlgNodeInstanceSequence::IsSavedOrderCurrent() {
    DlgNodeSequence* node = GetSequence();
    if (!node || int32_t(mPlayOrder.size()) != node->mElements.GetSize()) return false;
    for (const Ptr<ElemInstance>& element : mPlayOrder)
        if (!node->mElements.FindChildByID(element->mElemID)) return false;
    return true;
}

bool DlgNodeInstanceSequence::IsSavedOrderInconsistent() {
    DlgNodeSequence* node = GetSequence();
    if (!node) return false;
    for (size_t i = 0; i < mPlayOrder.size(); ++i) {
        const ElemInstance& element = *mPlayOrder[i];
        if (element.miCurNumUsesRemaining != kUnlimitedUses) continue;
        if (i + 1 == mPlayOrder.size() && node->mLifetimeMode == DlgNodeSequence::eSingleSequenceRepeatFinal) continue;
        const auto* child = dynamic_cast<const DlgNodeSequence::Element*>(node->mElements.FindChildByID(element.mElemID));
        if (!child || child->mRepeat != DlgNodeSequence::Element::eIndefinitely) return true;
    }
    return false;
}

// ---- the play order

Ptr<DlgChildInstance> DlgNodeInstanceSequence::FindChildInstance(const DlgObjID& id) {
    return Ptr<DlgChildInstance>(MakeElemInstance(id).get());
}

Ptr<DlgNodeInstanceSequence::ElemInstance> DlgNodeInstanceSequence::MakeElemInstance(const DlgObjID& id) {
    DlgNode* node = GetNode();
    if (!node) return nullptr;
    Ptr<ElemInstance> element(new ElemInstance(Ptr<DlgContext>(this), GetDlg(), node, id));
    element->SetVisDiedOff();
    return element;
}

void DlgNodeInstanceSequence::RebuildPlayOrder() {
    mPlayOrder.clear();
    BuildPlayOrder();
    miElemUsesInCycle = 0;
    SaveState();
}

void DlgNodeInstanceSequence::BuildPlayOrder() {
    DlgNodeSequence* node = GetSequence();
    if (!node) return;
    std::vector<Ptr<ElemInstance>> first, middle, last;
    for (int32_t i = 0; i < node->mElements.GetSize(); ++i) {
        DlgChild* child = node->mElements.GetChild(i);
        if (!child) continue;
        Ptr<ElemInstance> element = MakeElemInstance(child->mDlgObjID);
        if (!element) continue;
        switch (DlgSequencePositionOf(child)) {
        case DlgNodeSequence::Element::eFirst: first.push_back(element); break;
        case DlgNodeSequence::Element::eLast: last.push_back(element); break;
        default: middle.push_back(element); break;
        }
    }
    mPlayOrder = first;
    if (node->mPlaybackMode == DlgNodeSequence::eSequential) mPlayOrder.insert(mPlayOrder.end(), middle.begin(), middle.end());
    else if (node->mPlaybackMode == DlgNodeSequence::eShuffle) ShuffleInto(middle);
    mPlayOrder.insert(mPlayOrder.end(), last.begin(), last.end());
    if (node->mLifetimeMode == DlgNodeSequence::eSingleSequenceRepeatFinal && !mPlayOrder.empty())
        mPlayOrder.back()->miCurNumUsesRemaining = kUnlimitedUses;
    miCurElemIndex = 0;
}

void DlgNodeInstanceSequence::ShuffleInto(std::vector<Ptr<ElemInstance>>& middle) {
    if (middle.empty()) return;
    bool avoidRepeat = middle.size() >= 2 && !mFinalShuffleElemID.IsNull();
    while (!middle.empty()) {
        // Only while an item of another id is left: elements that all carry the last
        // shuffled id would otherwise be redrawn for ever.
        if (avoidRepeat)
            avoidRepeat = std::any_of(middle.begin(), middle.end(),
                                      [this](const Ptr<ElemInstance>& e) { return !(e->mElemID == mFinalShuffleElemID); });
        const int32_t k = int32_t(middle.size());
        const float scaled = float(SharedRandom::Draw()) * 3.0518509e-05f;
        int32_t index = int32_t(float(k) * scaled);
        if (index > k - 1) index = k - 1;
        if (avoidRepeat && middle[size_t(index)]->mElemID == mFinalShuffleElemID) continue;
        avoidRepeat = false;
        mPlayOrder.push_back(middle[size_t(index)]);
        middle.erase(middle.begin() + index);
    }
    mFinalShuffleElemID = mPlayOrder.back()->mElemID;
}

DlgNodeInstanceSequence::ElemInstance* DlgNodeInstanceSequence::GetCurrentElement() const {
    if (mbFinished || miCurElemIndex < 0 || miCurElemIndex >= int32_t(mPlayOrder.size())) return nullptr;
    return mPlayOrder[size_t(miCurElemIndex)].get();
}

bool DlgNodeInstanceSequence::IsPlayable(ElemInstance* element) {
    if (!element) return false;
    DlgChild* child = element->GetChild();
    if (!child) return false;
    const int32_t uses = element->miCurNumUsesRemaining;
    if (uses <= 0 && uses != kUnlimitedUses) return false;
    return element->IsVisible(*child, Ptr<DlgContext>(element));
}

bool DlgNodeInstanceSequence::AdvanceToPlayable() {
    DlgNodeSequence* node = GetSequence();
    if (!node || node->mElements.GetSize() == 0) return false;
    if (!GetCurrentElement()) {
        RebuildPlayOrder();
        ElemInstance* current = GetCurrentElement();
        if (!current) return false;
        if (IsPlayable(current)) return true;
    }
    ++miCurElemIndex;
    for (int32_t rebuilds = 0; rebuilds <= 1;) {
        if (miCurElemIndex >= 0 && miCurElemIndex < int32_t(mPlayOrder.size())) {
            if (IsPlayable(mPlayOrder[size_t(miCurElemIndex)].get())) return true;
            ++miCurElemIndex;
            continue;
        }
        if (miElemUsesInCycle > 0) ++miCompleteCycles;
        if (node->mLifetimeMode == DlgNodeSequence::eSingleSequence) {
            mbFinished = true;
            miCurElemIndex = 0;
            return false;
        }
        RebuildPlayOrder();
        ++rebuilds;
    }
    return false;
}

bool DlgNodeInstanceSequence::ConsumeCurrentElement(bool recordDiedOff) {
    ElemInstance* current = GetCurrentElement();
    DlgChild* child = current ? current->GetChild() : nullptr;
    if (!child) return false;
    int32_t& uses = current->miCurNumUsesRemaining;
    bool more = false;
    if (uses == kUnlimitedUses) {
        more = true;
    } else if (uses >= 1) {
        more = uses >= 2;
        --uses;
    } else {
        return false;
    }
    if (!more && recordDiedOff) current->MarkDiedOff(*child, Ptr<DlgContext>(current));
    ++miElemUsesInCycle;
    return true;
}

// ---- choosing and running

DlgObjID DlgNodeInstanceSequence::ChooseChild(int32_t runMode, DlgObjID& child, bool markEntered, bool recordDiedOff,
                                              Handle<Dlg>& dlg) {
    const bool live = runMode == eRunPlay || runMode == eRunCounting;
    child = DlgObjID();
    if (mbFinished) return DlgObjID();
    dlg = GetDlg();
    bool found = IsPlayable(GetCurrentElement());
    if (!found) {
        found = AdvanceToPlayable();
        SaveState();
    }
    DlgObjID result;
    if (found) {
        ElemInstance* current = GetCurrentElement();
        if (DlgChild* element = current ? current->GetChild() : nullptr) {
            if (markEntered) current->RunVisitorsOnce();
            result = element->mLink.mDlgObjID;
            child = current->mElemID;
        }
    }
    if (live) {
        if (found) {
            ConsumeCurrentElement(recordDiedOff);
            // The saved position already names the element the next visit plays.
            if (!IsPlayable(GetCurrentElement())) AdvanceToPlayable();
        }
        SaveState();
    }
    return result;
}

bool DlgNodeInstanceSequence::HasActiveChild(DlgObjID& child) {
    Handle<Dlg> dlg = GetDlg();
    return !ChooseChild(eRunSilent, child, false, false, dlg).IsNull();
}

bool DlgNodeInstanceSequence::IsVisible(DlgStatePropKeyOwner& owner, const Ptr<DlgContext>& context) {
    const bool visible = DlgVisibilityConditionsOwnerInstance::IsVisible(owner, context);
    return visible && !mbFinished;
}

int32_t DlgNodeInstanceSequence::Update() {
    if (int32_t early = BeginStep()) return early;
    return DlgNodeInstanceOrganizer::Update(*this);
}

void DlgNodeInstanceSequence::Stop() {
    mExecutor.StopAll();
    OnStop();
}
