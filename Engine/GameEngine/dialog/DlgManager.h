#pragma once
// The one owner of every dialog graph run started from script: the top-level executor
// (acting on jumps and stops), the generator of dialog ids, a periodic object updated once
// per frame in which game time advances. Stops asked for while it updates wait until the
// update is over. A played dialog's end ends its idle group, calls the dialog-end list and
// runs its post-exit script calls. Exists only with the Dlg 2.0 system; every user treats a
// null GetInstance as the system being off.
//
// Main thread only.
#include <cstdint>
#include <vector>

#include "core/Periodic.h"
#include "core/String.h"
#include "core/UID.h"
#include "dialog/DlgExecutor.h"
#include "meta/Map.h"

class DlgManager : public DlgExecutor, public UID::Generator, public Periodic {
public:
    struct StopCommand {
        int32_t miInstanceID = -1;
        bool mbImmediate = false;
        bool mbNotify = false;
    };
    // Behaviour bit: language alias chains may be followed without end.
    static constexpr uint32_t kAllowEndlessLangAliasChain = 0x1;

    static DlgManager* GetInstance() { return spInstance; }
    // Makes the manager when the Dlg 2.0 system is on and there is none: the chain-context
    // step, the condition bit table, then the node and child kinds.
    static void Initialize();
    // Empties the callbacks, removes every dialog (their end steps run), forgets the kinds
    // and destroys the manager.
    static void Shutdown();
    // "all_dlg_state.prop", made on first use.
    static Handle<PropertySet> GetRuntimeStateProps();
    // Empties "all_dlg_state.prop"; running dialogs go on with the empty set.
    static void ClearRuntimeState();

    // The steps Initialize runs besides the bit table: the chain contexts and the kinds'
    // registration belong to other parts of the dialog system, which put theirs in.
    using InitStep = void (*)();
    static void SetChainContextStep(InitStep step);
    static void SetKindRegistrationStep(InitStep step);
    static void SetKindClearingStep(InitStep step);

    // One frame: the choice step of every dialog, the executor's pass, then the stops asked
    // for meanwhile, in order.
    void Update() override;
    // While updating only queued; else the executor's stop.
    void StopDlg(int32_t id, bool immediate, bool notify) override;
    void OnInstanceStarted(const Ptr<DlgInstance>& instance) override;
    void OnInstanceEnded(const Ptr<DlgInstance>& instance) override;
    // Stops every dialog at once, notifying nobody (no end callbacks, no dialog-end list:
    // the game is quitting or loading, not finishing a dialog), and empties the exchange
    // chore remap. The idle and post-exit steps of each end still run.
    void StopAllDialogs();

    // The per-frame choice step of one dialog (the choices put theirs in).
    using ChoiceStep = void (*)(const Ptr<DlgInstance>& instance);
    static void SetChoiceStep(ChoiceStep step);
    // Clears a dialog's choice state at its end (the choices put theirs in).
    using ChoiceClear = void (*)(const Ptr<DlgInstance>& instance);
    static void SetChoiceClear(ChoiceClear clear);

    // The node of the context's graph with that name when criteria accepts it; null
    // otherwise. A plain look-up: nothing runs and no visit is counted.
    static DlgNode* FindNode(const Ptr<DlgContext>& context, const DlgNodeCriteria& criteria, Symbol name);

    bool IsInitialized() const { return mbInitialized; }
    bool IsInUpdate() const { return mbInUpdate; }
    const std::vector<StopCommand>& GetStopCommands() const { return mStopCommands; }

    uint32_t mBehaviorFlags = 0;
    Map<String, String> mExchangeChoreAgentRemap;

private:
    DlgManager();
    ~DlgManager() override;

    bool mbInitialized = false;
    bool mbInUpdate = false;
    bool mbStoppingAll = false; // StopAllDialogs runs: ends call no dialog-end list
    std::vector<StopCommand> mStopCommands;

    static DlgManager* spInstance;
};
