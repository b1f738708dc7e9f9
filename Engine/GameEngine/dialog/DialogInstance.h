#pragma once
// DialogInstance: one running use of a DialogResource under one dialog manager id. It plays
// dialogs of the resource, one at a time, or one solo item, keeps the end callbacks of the
// scripts that wait for it and answers the choice queries. Only the dialog manager creates,
// updates and deletes instances. Main thread only.
//
// Until the dialog, branch and item instances exist, a started dialog finishes at its first
// update and a solo item (always available) finishes at the update after it starts.
#include <cstdint>
#include <map>

#include "core/CallbackList.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "dialog/DialogResource.h"
#include "resource/Handle.h"
#include "scene/K3Texture.h"

class FunctionBase;

class K3Texture;

// A running dialog of an instance.
struct DialogDialogInstance {
    DialogDialog* mpDialog = nullptr;
    bool mbFinished = false;
};

// The solo item being played.
struct DialogItemInstance {
    DialogItem* mpItem = nullptr;
    int32_t mUpdates = 0;
    bool IsFinished() const { return mUpdates > 0; }
};

class DialogInstance {
public:
    // Base priority of an instance's dialogs and solo item.
    static constexpr int32_t kBasePriority = -998;

    // Takes the handle (one lock for the instance's life) and ownership of the callback
    // raised with the id when a branch shows new choices.
    DialogInstance(const Handle<DialogResource>& resource, FunctionBase* newChoiceCallback);
    DialogInstance(const DialogInstance&) = delete;
    DialogInstance& operator=(const DialogInstance&) = delete;
    // Ends the id's acting requests, deletes what it plays; end callbacks are not called.
    ~DialogInstance();

    // Plays dialogName from branchName (empty: the start branch); a dialog played before
    // resumes. Refused (reported) while a solo item plays; an unloadable resource or an
    // unknown dialog stops the instance.
    void Start(const String& dialogName, const String& branchName);
    // Plays a visible solo item; refused (reported) while one plays. An unloadable resource
    // or a missing or invisible item stops the instance.
    void RunSoloItem(const String& itemName);
    // Calls the end callbacks with the id and marks the instance finished.
    void Stop();
    void Update();
    // The running dialog's current exchange is over (a timed text ended).
    void Interrupt();

    DialogDialogInstance* GetActiveDialogInstance();
    DialogDialogInstance* FindDialogInstance(const String& dialogName);
    DialogItemInstance* GetItemInstance() const { return mpItemInstance; }
    DialogItemInstance* GetActiveItemInstance() const { return mpItemInstance; }
    void DeleteDialogInstances();
    // Calls the new-choice callback with the instance's id.
    void CallCallback();

    // Choice queries of the current branch; the defaults without one.
    int32_t GetNumChoices() { return 0; }
    String GetChoiceDispText(int32_t) { return String(); }
    String GetChoiceFirstLine(int32_t) { return String(); }
    String GetChoiceName(int32_t) { return String(); }
    Handle<K3Texture> GetChoiceTexture(int32_t);
    Symbol GetChoiceUserdata(int32_t) { return Symbol(); }
    void SelectChoice(int32_t) {}

    bool IsSpoken() const { return mbSpoken; }
    void SetSpoken(bool spoken) { mbSpoken = spoken; }
    bool IsFinished() const { return mbFinished; }
    bool PlaysSoloItem() const { return mbSoloItem; }
    int32_t GetID() const { return mID; }
    void SetID(int32_t id) { mID = id; }
    const Handle<DialogResource>& GetResource() const { return mhResource; }

    CallbackList mEndCallbacks;

    // Ends the acting requests issued for a dialog id (the acting layer installs it).
    using EndActingHook = void (*)(int32_t id);
    static void SetEndActingHook(EndActingHook hook);

private:
    DialogResource* LoadResource();

    bool mbSpoken = true;
    bool mbFinished = false;
    bool mbSoloItem = false;
    HandleLock<DialogResource> mhResource;
    FunctionBase* mpNewChoiceCallback = nullptr;
    std::map<String, DialogDialogInstance*> mDialogInstances;
    String mActiveDialogName;
    DialogItemInstance* mpItemInstance = nullptr;
    int32_t mID = -1;
};
