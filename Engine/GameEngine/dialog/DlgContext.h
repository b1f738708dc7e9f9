#pragma once
// The state every running piece of one dialog graph run shares: the dialog's id, the graph
// (kept locked), the run mode, the persistent state set, the per-run set, the command queue
// and the visitors that watch the run. Node and child instances are copies of their
// creator's context, so they all reach the same run set, queue and visitors.
//
// Main thread only; reference counts are plain integers.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Ptr.h"
#include "core/Symbol.h"
#include "core/UID.h"
#include "dialog/DlgObjID.h"
#include "dialog/DlgVisitCountMap.h"
#include "meta/DCArray.h"
#include "meta/Map.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"

class Dlg;
class DlgContextVisitor;
class DlgContextVisitorFactory;

class DlgContext : public UID::Owner {
public:
    enum RunMode : int32_t { eRunPlay = 1, eRunSilent = 2, eRunCounting = 3 };
    // The node budget's "unlimited" value, also the answer when the key is absent.
    static constexpr int32_t kUnlimitedBudget = -999;

    // One queued command: 1 jump, 2 leave the current node, 3 stop, 4 halt.
    struct Command {
        enum Kind : int32_t { eJump = 1, eLeaveNode = 2, eStop = 3, eHalt = 4 };
        Command* mpPrev = nullptr;
        Command* mpNext = nullptr;
        int32_t mKind = 0;
        int32_t miPriority = 0;
        PropertySet mArgs;

        static void* operator new(size_t size);
        static void operator delete(void* block);
    };

    // Commands by descending priority; equal priorities keep their posting order.
    class CommandQueue {
    public:
        CommandQueue() = default;
        CommandQueue(const CommandQueue&) = delete;
        CommandQueue& operator=(const CommandQueue&) = delete;
        ~CommandQueue() { Clear(); }

        // A new entry with empty arguments, before the first entry of lower priority.
        Command* Post(int32_t kind, int32_t priority);
        Command* Front() const { return miCount ? mpHead : nullptr; }
        // Removes the head; false when empty.
        bool PopFront();
        void Clear();
        // Clear, then the other queue's kinds and priorities in order; arguments are not copied.
        void Assign(const CommandQueue& other);
        int32_t GetCount() const { return miCount; }

    private:
        int32_t miCount = 0;
        Command* mpHead = nullptr;
        Command* mpTail = nullptr;
    };

    // The per-run set, made on first use; shared by every copy of one root context.
    struct RunProps {
        PropertySet* Get();
        std::unique_ptr<PropertySet> mpProps;
    };
    // The command queue, made on first use; shared like the run set.
    struct CommandQueueHolder {
        CommandQueue* Get();
        std::unique_ptr<CommandQueue> mpQueue;
    };

    // What SaveCommandQueue took: whether a queue existed and a copy of its commands.
    struct CommandQueueSnapshot {
        bool mbHadQueue = false;
        CommandQueue mCommands;
    };

    // A root context: the generator's next id (null: the dialog manager's, else the
    // runtime's own), a new
    // run set and queue, no visitors. An empty state set means "all_dlg_state.prop".
    DlgContext(const Handle<Dlg>& dlg, int32_t runMode, UID::Generator* generator,
               const Handle<PropertySet>& stateProps);
    // CopyFrom source, then the given graph when it is not empty.
    DlgContext(const Ptr<DlgContext>& source, const Handle<Dlg>& dlg);
    // Every field, the visitors-run flag included; the reference count starts at 0.
    DlgContext(const DlgContext& other);
    DlgContext& operator=(const DlgContext&) = delete;
    virtual ~DlgContext();

    // Takes the source's id, state set, run set, queue, run mode, graph and visitors, and
    // clears the visitors-run flag.
    void CopyFrom(const DlgContext& other);
    // Adds delta; deletes the context when the count reaches 0.
    void ModifyRefCount(int32_t delta);
    int32_t GetRefCount() const { return miRefCount; }

    // Offers a visitor the context as its kind: the base ignores it.
    virtual void Accept(const Ptr<DlgContextVisitor>& visitor);

    const Handle<Dlg>& GetDlg() const { return mhDlg; }
    void SetDlg(const Handle<Dlg>& dlg);
    int32_t GetRunMode() const { return miRunMode; }
    void SetRunMode(int32_t mode) { miRunMode = mode; }
    const Handle<PropertySet>& GetStatePropsHandle() const { return mhStateProps; }
    // The state set (loaded on demand); null when there is none.
    PropertySet* GetStateProps() const;
    // The run set, made on first use; null without a holder.
    PropertySet* GetRunProps();
    // The queue, made on first use; null without a holder.
    CommandQueue* GetCommandQueue();
    bool HasCommandQueue() const { return mpCommands && mpCommands->mpQueue; }

    // Makes a visitor with factory, attaches it and answers it (null when none was made).
    Ptr<DlgContextVisitor> AddVisitor(DlgContextVisitorFactory& factory);
    // The same, answering the visitor as a V (null when the factory made another kind).
    template <class V> Ptr<V> AddVisitorAs(DlgContextVisitorFactory& factory) {
        Ptr<DlgContextVisitor> visitor = AddVisitor(factory);
        return Ptr<V>(dynamic_cast<V*>(visitor.get()));
    }
    const std::vector<Ptr<DlgContextVisitor>>& GetVisitors() const { return mVisitors; }
    // When not yet done, offers this context to every visitor, then remembers it did.
    void RunVisitorsOnce();
    bool HaveVisitorsRun() const { return mbVisitorsRun; }

    // Visit counts in "id_execution_count_map" of the state set.
    void CountNodeVisit(const DlgObjID& id);
    int32_t GetNodeVisitCount(const DlgObjID& id) const;
    void ClearNodeVisitCount(const DlgObjID& id);

    // "node_count_remaining" of the run set (-999 when absent).
    void SetNodeBudget(int32_t budget);
    int32_t GetNodeBudget();
    // -999 when absent or unlimited (nothing written); else the value less 1, stored.
    int32_t TakeNodeBudget();

    // A copy of the queue's commands (kinds and priorities) to put back later.
    std::unique_ptr<CommandQueueSnapshot> SaveCommandQueue() const;
    // Puts the snapshot's commands back; a snapshot taken without a queue empties one
    // made meanwhile.
    void RestoreCommandQueue(const CommandQueueSnapshot& snapshot);
    static void FreeCommandQueueSnapshot(std::unique_ptr<CommandQueueSnapshot>& snapshot) { snapshot.reset(); }

    // "post_exit_script_calls" of the run set (parents searched); empty when absent.
    void GetPostExitScriptCalls(DCArray<String>& out);
    // Appends text to "post_exit_script_calls" of the run set.
    void AddPostExitScriptCall(const String& text);

    // "DlgContext" followed by the id in decimal.
    Symbol GetIdleGroupName() const;

    // The generator root contexts use when given none and no dialog manager exists.
    static UID::Generator& GetDefaultGenerator();

    static constexpr const char* kStatePropsName = "all_dlg_state.prop";
    static constexpr const char* kVisitCountKey = "id_execution_count_map";
    static constexpr const char* kNodeBudgetKey = "node_count_remaining";
    static constexpr const char* kPostExitCallsKey = "post_exit_script_calls";

private:
    // The typed visit-count map of the state set (parents searched); null when absent or
    // of another type.
    DlgVisitCountMap* FindVisitCounts() const;

    int32_t miRefCount = 0;
    Handle<PropertySet> mhStateProps;
    std::shared_ptr<RunProps> mpRunProps;
    std::shared_ptr<CommandQueueHolder> mpCommands;
    int32_t miRunMode = eRunPlay;
    HandleLock<Dlg> mhDlg;
    bool mbVisitorsRun = false;
    std::vector<Ptr<DlgContextVisitor>> mVisitors; // ordered by address, no repeats
};

inline void PtrModifyRefCount(DlgContext* context, int delta) { context->ModifyRefCount(delta); }
