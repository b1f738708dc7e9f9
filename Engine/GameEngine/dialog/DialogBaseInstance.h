#pragma once
// DialogBaseInstance<T>: the common base of a running dialog element (dialog, branch,
// item). It ties the element to the dialog instance that runs it and gives the element a
// runtime state: a PropertySet kept in the dialog manager's runtime property set under the
// element's UID (decimal), parented to the element kind's default property file. Every run
// of one element shares that state; only states that differ from the defaults stay.
// Main thread only.
#include <cstdint>

#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"

class PropertySet;

template <class T> class DialogBaseInstance {
public:
    // An empty name means the element's mUID as decimal text.
    DialogBaseInstance(T* element, const String& name, int32_t dialogInstanceID, int32_t priority);
    DialogBaseInstance(const DialogBaseInstance&) = delete;
    DialogBaseInstance& operator=(const DialogBaseInstance&) = delete;
    // Tidies the runtime state: a state holding only defaults goes (now when it has no keys,
    // at the manager's next update when its keys all equal the defaults).
    virtual ~DialogBaseInstance();

    virtual void Suspend() {}
    virtual void Resume() {}

    bool HasRuntimeState();
    // Created on first use.
    PropertySet* GetRuntimeState();
    void ReleaseRuntimeState();

    // Runs a script text of the element (nothing for an empty one); results are ignored.
    static void RunScript(const String& text);

    T* mpElement = nullptr;
    String mName;
    int32_t mDialogInstanceID = -1;
    bool mbBGChoreEntered = false;
    bool mbSuspended = false;
    int32_t mPriority = 0;
    bool mbBGChorePushed = false;
    // Given up while its code may still run (its dialog reset, its item replaced by a
    // choice): it raises nothing and runs no script from then on.
    bool mbAbandoned = false;

protected:
    // The element's own background chore (no inheritance), pushed on the owning dialog
    // instance at mPriority unless one is already playing there and behaviour bit 0x4 is
    // clear. False when already entered or when there is no chore that loads.
    bool EnterOwnBackgroundChore();
    // Withdraws what EnterOwnBackgroundChore pushed; mbBGChoreEntered stays.
    void ExitOwnBackgroundChore();

private:
    // The chore pushed, so that it is withdrawn even when it no longer loads.
    Symbol mPushedChoreName;
};

class DialogDialog;
class DialogBranch;
class DialogItem;
extern template class DialogBaseInstance<DialogDialog>;
extern template class DialogBaseInstance<DialogBranch>;
extern template class DialogBaseInstance<DialogItem>;
