#include "dialog/DialogItemInstance.h"

#include <algorithm>

#include "anim/PlaybackController.h"
#include "chore/Chore.h"
#include "core/SharedRandom.h"
#include "dialog/DialogInstance.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogUI.h"
#include "meta/MethodOptimizedImpl.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "renderdevice/K3Texture.h"
#include "text/Subtitle.h"

namespace {

int32_t sDialogItemRestarts = 0;

using DialogItemChoreEndCallback = MethodOptimizedImpl<DialogItemInstance, void (*)(PlaybackController*)>;

enum DialogItemPlaybackMode : int32_t {
    eDialogItemSequentialLooping = 0,
    eDialogItemSequentialRepeatFinal = 1,
    eDialogItemSequentialDieOff = 2,
    eDialogItemShuffleRepeatAll = 3,
    eDialogItemShuffleRepeatFinal = 4,
    eDialogItemShuffleDieOff = 5,
};

int32_t DialogItemExchangeCount(const DialogItem* item) { return item ? int32_t(item->mExchanges.GetSize()) : 0; }

} // namespace

const Symbol DialogItemInstance::kVisibleKey("dlg visible");
const Symbol DialogItemInstance::kCurrentExchangeKey("dlg current exchange index");
const Symbol DialogItemInstance::kUsedExchangeIDsKey("dlg used exchange IDs");

DialogItemInstance::DialogItemInstance(DialogItem* item, const String& name, int32_t dialogInstanceID, int32_t priority)
    : DialogBaseInstance<DialogItem>(item, name, dialogInstanceID, priority) {
    InitRuntimeState();
}

DialogItemInstance::~DialogItemInstance() {
    if (mpController) {
        PlaybackController* controller = mpController.get();
        controller->GetKillCallbacks().Remove(DialogItemChoreEndCallback(this, &DialogItemInstance::OnChoreEnd));
        if (controller->HasFlags(PlaybackController::eActive)) controller->Kill();
        mpController = nullptr;
    }
}

void DialogItemInstance::InitRuntimeState() {
    if (HasRuntimeState()) return;
    Reshuffle(-1);
    SetVisible(true);
}

// ---- runtime state

void DialogItemInstance::SetVisible(bool visible) {
    if (PropertySet* state = GetRuntimeState()) state->SetKeyValue(kVisibleKey, visible, true);
}

bool DialogItemInstance::IsVisibleState() {
    bool visible = false;
    if (PropertySet* state = GetRuntimeState()) state->GetKeyValue(kVisibleKey, visible, true);
    return visible;
}

// A save or a script may have stored any value: it reads as one of the item's exchanges.
int32_t DialogItemInstance::GetCurrentExchangeIndex() {
    const int32_t n = DialogItemExchangeCount(mpElement);
    if (n <= 0) return -1;
    int32_t index = 0;
    PropertySet* state = GetRuntimeState();
    if (!state || !state->GetKeyValue(kCurrentExchangeKey, index, true)) return 0;
    return std::clamp(index, 0, n - 1);
}

void DialogItemInstance::SetCurrentExchangeIndex(int32_t index) {
    if (PropertySet* state = GetRuntimeState()) state->SetKeyValue(kCurrentExchangeKey, index, true);
}

Symbol DialogItemInstance::MakeExchangePlayedKey(int32_t index) {
    return Symbol(String::Format("sp_%d", index).c_str());
}

bool DialogItemInstance::IsExchangePlayed(int32_t index) {
    bool played = false;
    if (PropertySet* state = GetRuntimeState()) state->GetKeyValue(MakeExchangePlayedKey(index), played, true);
    return played;
}

void DialogItemInstance::SetExchangePlayed(int32_t index, bool played) {
    if (PropertySet* state = GetRuntimeState()) state->SetKeyValue(MakeExchangePlayedKey(index), played, true);
}

void DialogItemInstance::CollectUnplayedExchanges(int32_t first, int32_t last, DCArray<int32_t>& out) {
    out.SetSize(0);
    for (int32_t i = first; i <= last; ++i)
        if (!IsExchangePlayed(i)) out.PushBack(i);
}

// ---- exchange choice

bool DialogItemInstance::IsExchangeVisible(int32_t index) {
    DialogExchange* exchange = mpElement ? mpElement->GetExchange(index) : nullptr;
    return exchange && exchange->IsVisible();
}

int32_t DialogItemInstance::CountVisibleExchanges() {
    const int32_t n = DialogItemExchangeCount(mpElement);
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i)
        if (IsExchangeVisible(i)) ++count;
    return count;
}

void DialogItemInstance::Choose(int32_t index) {
    SetCurrentExchangeIndex(index);
    SetExchangePlayed(index, true);
}

int32_t DialogItemInstance::PickRandom(const DCArray<int32_t>& candidates) {
    const int32_t k = candidates.GetSize();
    const float r = float(SharedRandom::Draw()) * (1.0f / 32767.0f);
    const int32_t pick = std::min(k - 1, int32_t(float(k) * r));
    return candidates[pick];
}

bool DialogItemInstance::AdvanceExchange() {
    const int32_t n = DialogItemExchangeCount(mpElement);
    if (n <= 0) return false;
    const int32_t cur = GetCurrentExchangeIndex();
    const int32_t visible = CountVisibleExchanges();
    DCArray<int32_t> unplayed;
    switch (mpElement->mPlaybackMode.mVal) {
    case eDialogItemSequentialLooping:
        for (int32_t step = 1; step <= n; ++step) {
            const int32_t i = (cur + step) % n;
            if (!mpElement->GetExchange(i)) return false;
            if (IsExchangeVisible(i)) {
                Choose(i);
                return true;
            }
        }
        return false;
    case eDialogItemSequentialRepeatFinal:
        for (int32_t i = cur + 1; i < n; ++i) {
            if (!mpElement->GetExchange(i)) return false;
            Choose(i);
            if (IsExchangeVisible(i)) return true;
        }
        return false;
    case eDialogItemSequentialDieOff:
        for (int32_t i = cur + 1;; ++i) {
            if (i >= n) {
                SetVisible(false);
                return false;
            }
            if (!mpElement->GetExchange(i)) return false;
            Choose(i);
            if (IsExchangeVisible(i)) return true;
        }
    case eDialogItemShuffleRepeatAll:
        if (visible < 1) return false;
        for (;;) {
            CollectUnplayedExchanges(0, n - 1, unplayed);
            if (unplayed.GetSize() > 0)
                Choose(PickRandom(unplayed));
            else
                Reshuffle(cur);
            if (IsExchangeVisible(GetCurrentExchangeIndex())) return true;
        }
    case eDialogItemShuffleRepeatFinal:
        if (cur == n - 1 || n == 1) {
            Choose(n - 1);
            return IsExchangeVisible(n - 1);
        }
        if (visible <= 0) return false;
        for (CollectUnplayedExchanges(0, n - 2, unplayed); unplayed.GetSize() > 0;
             CollectUnplayedExchanges(0, n - 2, unplayed)) {
            const int32_t i = PickRandom(unplayed);
            Choose(i);
            if (IsExchangeVisible(i)) return true;
        }
        Choose(n - 1);
        return IsExchangeVisible(n - 1);
    case eDialogItemShuffleDieOff:
        for (;;) {
            CollectUnplayedExchanges(0, n - 1, unplayed);
            if (unplayed.GetSize() == 0) {
                SetVisible(false);
                return false;
            }
            const int32_t i = PickRandom(unplayed);
            Choose(i);
            if (IsExchangeVisible(i)) return true;
        }
    default:
        // No rule of its own: the current exchange plays again.
        return false;
    }
}

void DialogItemInstance::Reshuffle(int32_t avoidIndex) {
    if (!mpElement) return;
    const int32_t mode = mpElement->mPlaybackMode.mVal;
    if (mode != eDialogItemShuffleRepeatAll && mode != eDialogItemShuffleRepeatFinal && mode != eDialogItemShuffleDieOff)
        return;
    const int32_t visible = CountVisibleExchanges();
    if (visible <= 0) return;
    const int32_t n = DialogItemExchangeCount(mpElement);
    for (int32_t i = 0; i < n; ++i) SetExchangePlayed(i, false);
    DCArray<int32_t> candidates;
    if (mode == eDialogItemShuffleRepeatFinal) {
        for (int32_t i = 0; i <= n - 2; ++i)
            if (IsExchangeVisible(i)) candidates.PushBack(i);
        Choose(candidates.GetSize() > 0 ? PickRandom(candidates) : n - 1);
        return;
    }
    for (int32_t i = 0; i < n; ++i)
        if (visible <= 1 || (i != avoidIndex && IsExchangeVisible(i))) candidates.PushBack(i);
    if (candidates.GetSize() > 0) Choose(PickRandom(candidates));
}

void DialogItemInstance::Restart() {
    ++sDialogItemRestarts;
    if (DialogItemExchangeCount(mpElement) <= 0) return;
    SetCurrentExchangeIndex(0);
    Reshuffle(-1);
    SetVisible(true);
}

int32_t DialogItemInstance::GetRestartCount() { return sDialogItemRestarts; }

bool DialogItemInstance::EnsureCurrentExchange() {
    const int32_t n = DialogItemExchangeCount(mpElement);
    if (n <= 0) return false;
    const int32_t cur = GetCurrentExchangeIndex();
    if (cur >= n) return false;
    if (IsExchangeVisible(cur)) return true;
    return AdvanceExchange();
}

bool DialogItemInstance::IsAvailable() {
    if (!mpElement) return false;
    bool v = IsVisibleState();
    const bool e = DialogItemExchangeCount(mpElement) <= 0 || EnsureCurrentExchange();
    v = v && e && mpElement->IsDependentVisBranchVisible();
    if (mpElement->mFlags.Test(DialogBase::eFlag_HasRule)) return v && mpElement->GetRule()->EvaluateConditions();
    return v;
}

// ---- playing

void DialogItemInstance::Play() {
    DialogManager& manager = GetDialogManager();
    DialogUI& ui = GetDialogUI();
    mbItemBegun = false;
    mbExchangeBegun = false;
    if ((manager.mBehaviorFlags & DialogManager::eBCItemExecute) != 0) mbItemBegun = true;
    if (!IsAvailable()) {
        SetExchangeDone(true);
        return;
    }
    mbItemBegun = true;
    ui.OnItemBegin(mDialogInstanceID);
    if (mbAbandoned) return;
    if (DialogInstance* instance = manager.FindInstance(mDialogInstanceID)) instance->SetSpoken(mpElement->mbSpoken);
    StartBackgroundChore();
    RunScript(mpElement->mEnterScript);
    if (mbAbandoned) return;

    const int32_t index = GetCurrentExchangeIndex();
    if (index < 0) {
        SetExchangeDone(true);
        return;
    }
    mbExchangeBegun = true;
    ui.OnExchangeBegin(mDialogInstanceID);
    if (mbAbandoned) return;
    DialogExchange* exchange = mpElement->GetExchange(index);
    if (!exchange) {
        SetExchangeDone(true);
        return;
    }

    if (PropertySet* state = GetRuntimeState()) {
        DCArray<uint32_t> used;
        state->GetKeyValue(kUsedExchangeIDsKey, used, true);
        if (std::find(used.begin(), used.end(), exchange->mUID) != used.end()) {
            manager.CallExchangeRepeatedCallback(int32_t(exchange->mUID));
        } else {
            if (used.GetSize() == used.GetCapacity()) used.Reserve(used.GetCapacity() + std::max(used.GetCapacity(), 10));
            used.PushBack(exchange->mUID);
            state->SetKeyValue(kUsedExchangeIDsKey, used, true);
        }
    }

    if (mbAbandoned) return;
    RunScript(exchange->mEnterScript);
    if (mbAbandoned) return;

    Chore* chore = exchange->mhChore.IsEmpty() ? nullptr : exchange->mhChore.GetObject();
    if (chore) {
        Ptr<PlaybackController> controller(new PlaybackController());
        Map<String, String> remap;
        for (const auto& entry : manager.mChoreAgentRemap) remap[entry.first] = entry.second;
        chore->CreateInstance(kExchangeChorePriority, &remap, controller.get(), false,
                              ChoreDialogInstance::Older(mDialogInstanceID));
        controller->GetKillCallbacks().Add(new DialogItemChoreEndCallback(this, &DialogItemInstance::OnChoreEnd));
        controller->ClearFlags(PlaybackController::eLooping);
        controller->Play();
        mpController = controller;
    } else {
        mpController = nullptr;
        ui.ShowExchangeText(mDialogInstanceID, exchange);
    }
}

void DialogItemInstance::DetachController() {
    if (!mpController) return;
    Ptr<PlaybackController> controller = mpController;
    mpController = nullptr;
    controller->GetKillCallbacks().Remove(DialogItemChoreEndCallback(this, &DialogItemInstance::OnChoreEnd));
}

void DialogItemInstance::SetExchangeDone(bool done) {
    mbExchangeDone = done;
    if (!done) return;
    DetachController();
    if (mbExchangeBegun) GetDialogUI().OnExchangeEnd(mDialogInstanceID);
}

void DialogItemInstance::OnChoreEnd(PlaybackController*) {
    DialogManager::BusyScope busy;
    SetExchangeDone(true);
}

void DialogItemInstance::Update() {
    ++mUpdates;
    if (mbAdvanceRequested) {
        if (Subtitle* subtitle = Subtitle::FindActiveByDlgInstanceID(mDialogInstanceID)) subtitle->RequestAdvance();
        mbAdvanceRequested = false;
    }
    if (mbExchangeDone && !mbFinished) FinishExchange();
}

void DialogItemInstance::FinishExchange() {
    if (mbItemBegun) {
        const int32_t index = GetCurrentExchangeIndex();
        String link;
        if (index >= 0) {
            if (DialogExchange* exchange = mpElement->GetExchange(index)) {
                if (exchange->mFlags.Test(DialogBase::eFlag_HasRule)) exchange->GetRule()->Execute();
                RunScript(exchange->mExitScript);
                if (mbAbandoned) return;
                link = exchange->mBranchLink;
                mLastExitTrigger = exchange->mExitTrigger;
            }
        }
        // The exchange's link wins over the item's.
        if (!link.empty())
            mPendingBranchLink = link;
        else if (!mpElement->mBranchLink.empty())
            mPendingBranchLink = mpElement->mBranchLink;
        AdvanceExchange();
        if (mpElement->mFlags.Test(DialogBase::eFlag_HasRule)) mpElement->GetRule()->Execute();
        mbFinished = true;
        RunScript(mpElement->mExitScript);
        if (mbAbandoned) return;
        GetDialogUI().OnItemEnd(mDialogInstanceID);
        if (mbAbandoned) return;
    }
    ExitOwnBackgroundChore();
    mbFinished = true;
}

bool DialogItemInstance::IsFinished(String& link) {
    if (!mbFinished) return false;
    link = mPendingBranchLink;
    return true;
}

// ---- choice presentation

String DialogItemInstance::GetDisplayText() {
    if (DialogItemExchangeCount(mpElement) > 0 && EnsureCurrentExchange()) {
        DialogExchange* exchange = mpElement->GetExchange(GetCurrentExchangeIndex());
        if (exchange &&
            (exchange->GetNumLines() > 0 ||
             (GetDialogManager().mBehaviorFlags & DialogManager::eAllowDispTextForEmptyExchanges) != 0)) {
            String text = exchange->mDispTextProxy.GetText(true);
            if (!text.empty()) return text;
        }
    }
    return mpElement ? mpElement->mDispTextProxy.GetText(true) : String();
}

String DialogItemInstance::GetFirstLineText() {
    if (DialogItemExchangeCount(mpElement) > 0 && EnsureCurrentExchange())
        if (DialogExchange* exchange = mpElement->GetExchange(GetCurrentExchangeIndex()))
            if (DialogLine* line = exchange->GetLine(0)) return line->mLangResProxy.GetText(true);
    return String();
}

Handle<K3Texture> DialogItemInstance::GetCurrentTexture() {
    if (!mpElement) return Handle<K3Texture>();
    Handle<K3Texture> texture = mpElement->mhTexture;
    const int32_t n = DialogItemExchangeCount(mpElement);
    const int32_t cur = GetCurrentExchangeIndex();
    if (cur >= 0 && cur < n)
        if (DialogExchange* exchange = mpElement->GetExchange(cur))
            if (!exchange->mhTexture.IsEmpty() && exchange->mhTexture.GetObject()) texture = exchange->mhTexture;
    return texture;
}
