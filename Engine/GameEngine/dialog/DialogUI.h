#pragma once
// DialogUI: the one object through which running dialogs talk to the interface scripts.
// Nine callback lists raised with a dialog instance id (an int), the optional test
// function and the timed texts of exchanges shown without a chore (dialog/TimedText.h). One object lives for the whole
// process (GetDialogUI, made during static initialisation); its lists survive restarts. It
// is a Periodic object: its Update runs in the engine's per-frame pass. Main thread only.
#include <cstdint>

#include "core/CallbackList.h"
#include "core/Periodic.h"
#include "core/Ptr.h"
#include "core/String.h"
#include <vector>

class DialogExchange;
class ResourceConcreteLocation;
class TimedText;

class DialogUI : public Periodic {
public:
    DialogUI() = default;
    DialogUI(const DialogUI&) = delete;
    DialogUI& operator=(const DialogUI&) = delete;

    // Each calls every callback of its list, in the order added, with id as an int.
    void OnNewChoice(int32_t id) { Raise(mNewChoiceCallbacks, id); }
    void OnDlgBegin(int32_t id) { Raise(mDlgBeginCallbacks, id); }
    void OnDlgEnd(int32_t id) { Raise(mDlgEndCallbacks, id); }
    void OnBranchBegin(int32_t id) { Raise(mBranchBeginCallbacks, id); }
    void OnBranchEnd(int32_t id) { Raise(mBranchEndCallbacks, id); }
    void OnItemBegin(int32_t id) { Raise(mItemBeginCallbacks, id); }
    void OnItemEnd(int32_t id) { Raise(mItemEndCallbacks, id); }
    void OnExchangeBegin(int32_t id) { Raise(mExchangeBeginCallbacks, id); }
    void OnExchangeEnd(int32_t id) { Raise(mExchangeEndCallbacks, id); }

    // The test function: the script reference of a global function, 0 for none.
    // SetDlgTestCallback releases the one held before; Clear forgets it without releasing
    // (the script state it belonged to is being reset).
    void SetDlgTestCallback(const String& functionName);
    void ClearDlgTestCallback() { mDlgTestFunction = 0; }
    int32_t GetDlgTestFunction() const { return mDlgTestFunction; }
    // Calls the test function with the two texts; false without one.
    bool CallDlgTest(const String& a, const String& b);

    // An exchange without a chore: a new timed text for it, kept until it finishes.
    void ShowExchangeText(int32_t id, DialogExchange* exchange);
    // Ends the timed texts of id early: each lets its current line run out, shows no
    // further line and then reports its exchange done.
    void StopTimedText(int32_t id);
    // The oldest timed text of id; null when none.
    TimedText* FindTimedText(int32_t id) const;
    // Per-frame step: deletes the timed texts that have finished, the others keep order.
    void Update() override;
    // Deletes every timed text, finished or not (shutdown, scene close, loads).
    void ClearTimedTexts();
    void Reset() { ClearTimedTexts(); }
    const std::vector<TimedText*>& GetTimedTexts() const { return mTimedTexts; }

    CallbackList mNewChoiceCallbacks;
    CallbackList mDlgBeginCallbacks;
    CallbackList mDlgEndCallbacks;
    CallbackList mBranchBeginCallbacks;
    CallbackList mBranchEndCallbacks;
    CallbackList mItemBeginCallbacks;
    CallbackList mItemEndCallbacks;
    CallbackList mExchangeBeginCallbacks;
    CallbackList mExchangeEndCallbacks;
    int32_t mDlgTestFunction = 0;

private:
    static void Raise(CallbackList& list, int32_t id);
    // Oldest first; owned.
    std::vector<TimedText*> mTimedTexts;
};

// The process's one dialog UI.
DialogUI& GetDialogUI();

// The plain function a dialog instance's new-choice callback wraps.
void DialogUIRaiseNewChoice(int32_t id);

// The defaults of "module_dialog_choice.prop" (parents "module_selectable.prop" and
// "module_text.prop"; "Game Selectable" true, "Text Font" "Comic Sans MS_12.font",
// "Text String" "Dialog Choice"), merged into the stored file of that name.
// False when the file could not be written.
bool RegisterDialogChoiceModuleDefaults(const Ptr<ResourceConcreteLocation>& location);
