#pragma once
// DialogItemInstance: one play of a DialogItem, for a branch (its enter, chosen or exit
// item), as a solo item of a dialog instance, or as a temporary instance that answers
// questions about the item (visibility, choice texts, restart). An instance plays one
// exchange, chosen by the item's playback mode from state kept in the item's runtime state
// (shared by every instance of the item, so it carries from run to run and into saves):
// the exchange's chore at priority 9900, else its text through the dialog UI. Main thread
// only.
#include <cstdint>

#include "core/Ptr.h"
#include "core/String.h"
#include "dialog/DialogBaseInstance.h"
#include "dialog/DialogResource.h"
#include "resource/Handle.h"

class DialogInstance;
class K3Texture;
class PlaybackController;

class DialogItemInstance : public DialogBaseInstance<DialogItem> {
public:
    static constexpr int32_t kExchangeChorePriority = 9900;

    // The first instance of an item (no runtime state yet) reshuffles and makes it visible.
    DialogItemInstance(DialogItem* item, const String& name, int32_t dialogInstanceID, int32_t priority);
    // A chore still playing is killed; one that ended is only detached.
    ~DialogItemInstance() override;

    DialogItem* GetItem() const { return mpElement; }
    // Starts the item at its current exchange. Only for instances of registered dialog
    // instances.
    void Play();
    void Update();
    // Finished: link := the branch link to follow (the exchange's, else the item's).
    bool IsFinished(String& link);
    bool IsFinished() const { return mbFinished; }
    // The current exchange ended (chore end, line end, refusal); processed at the next Update.
    void SetExchangeDone(bool done);
    void OnChoreEnd(PlaybackController* controller);
    // A line advance asked for by scripts; the next Update ends the instance's audible line.
    void RequestAdvance() {
        mbAdvanceRequested = true;
        ++mAdvanceRequests;
    }

    bool IsAvailable();
    bool EnsureCurrentExchange();
    // Moves to the next exchange by the item's playback mode; false when none is chosen.
    bool AdvanceExchange();
    void Reshuffle(int32_t avoidIndex);
    // Index 0, reshuffled, visible again.
    void Restart();
    int32_t CountVisibleExchanges();
    void InitRuntimeState();

    // Runtime state.
    void SetVisible(bool visible);
    bool IsVisibleState();
    // -1 without exchanges; 0 when unreadable; a stored value outside 0..n-1 reads as the
    // nearest end.
    int32_t GetCurrentExchangeIndex();
    void SetCurrentExchangeIndex(int32_t index);
    bool IsExchangePlayed(int32_t index);
    void SetExchangePlayed(int32_t index, bool played);
    static Symbol MakeExchangePlayedKey(int32_t index);
    // out := the unplayed indices in [first, last], ascending.
    void CollectUnplayedExchanges(int32_t first, int32_t last, DCArray<int32_t>& out);

    // Choice presentation.
    String GetDisplayText();
    String GetFirstLineText();
    Handle<K3Texture> GetCurrentTexture();

    Ptr<PlaybackController> GetPlaybackController() const { return mpController; }
    bool StartBackgroundChore() { return EnterOwnBackgroundChore(); }
    void Abandon() { mbAbandoned = true; }

    // The item's exit trigger, and the exit trigger of the exchange that finished.
    int32_t GetExitTrigger() const { return mpElement ? mpElement->mExitTrigger : 0; }
    int32_t mLastExitTrigger = 0;
    // Updates and advance requests seen (tests and tools).
    int32_t mUpdates = 0;
    int32_t mAdvanceRequests = 0;

    // Restarts counted over the process (tests and tools).
    static int32_t GetRestartCount();

    static const Symbol kVisibleKey;
    static const Symbol kCurrentExchangeKey;
    static const Symbol kUsedExchangeIDsKey;

private:
    void FinishExchange();
    bool IsExchangeVisible(int32_t index);
    void Choose(int32_t index);
    int32_t PickRandom(const DCArray<int32_t>& candidates);
    void DetachController();

    bool mbExchangeDone = false;
    bool mbFinished = false;
    bool mbAdvanceRequested = false;
    bool mbItemBegun = false;
    bool mbExchangeBegun = false;
    String mPendingBranchLink;
    Ptr<PlaybackController> mpController;
};
