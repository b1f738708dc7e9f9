#pragma once
// DialogItemInstance: one play of a DialogItem, for a branch (its enter, chosen or exit
// item) or as a solo item of a dialog instance. Until items play their exchanges, an item
// is always available, finishes at the update after it starts (or once its exchange is
// done) and then reports its own branch link and exit trigger. Main thread only.
#include <cstdint>

#include "core/String.h"
#include "dialog/DialogBaseInstance.h"
#include "dialog/DialogResource.h"
#include "resource/Handle.h"

class K3Texture;

class DialogItemInstance : public DialogBaseInstance<DialogItem> {
public:
    DialogItemInstance(DialogItem* item, const String& name, int32_t dialogInstanceID, int32_t priority);

    DialogItem* GetItem() const { return mpElement; }
    bool IsAvailable() const { return true; }
    void Play();
    void Update();
    // Finished: link := the item's branch link.
    bool IsFinished(String& link);
    bool IsFinished() const { return mbPlaying && (mUpdates > 0 || mbExchangeDone); }
    void SetExchangeDone(bool done) { mbExchangeDone = done; }
    // A line advance asked for by scripts; counted.
    void RequestAdvance() { ++mAdvanceRequests; }
    // Starts the item's exchanges again the next time it plays.
    void Restart();

    String GetDisplayText() const { return String(); }
    String GetFirstLineText() const { return String(); }
    Handle<K3Texture> GetCurrentTexture() const;

    // The item's exit trigger, and the highest trigger of the exchanges it played.
    int32_t GetExitTrigger() const { return mpElement ? mpElement->mExitTrigger : 0; }
    int32_t mLastExitTrigger = 0;
    int32_t mUpdates = 0;
    int32_t mAdvanceRequests = 0;

    // Restarts counted over the process (tests and tools).
    static int32_t GetRestartCount();

private:
    bool mbPlaying = false;
    bool mbExchangeDone = false;
};
