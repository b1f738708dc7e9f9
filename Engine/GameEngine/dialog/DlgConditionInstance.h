#pragma once
// The live state of the conditions a choice or a wait node waits for. Time conditions
// measure game time (the host's total, times the visible scene's time scale) while enabled
// and not paused; input
// conditions are flags the game sets in a global table when the player acts; rule
// conditions ask a game-logic rule.
#include <cstdint>
#include <vector>

#include "core/Ptr.h"
#include "core/UID.h"
#include "core/WeakPtr.h"
#include "dialog/DlgCondition.h"
#include "dialog/DlgContext.h"

class DlgConditionInstance {
public:
    explicit DlgConditionInstance(DlgCondition* condition) : mpCondition(condition) {}
    DlgConditionInstance(const DlgConditionInstance&) = delete;
    DlgConditionInstance& operator=(const DlgConditionInstance&) = delete;
    virtual ~DlgConditionInstance() = default;

    virtual bool Evaluate(const Ptr<DlgContext>& context) = 0;
    virtual void SetEnabled(bool enabled) { mbEnabled = enabled; }
    virtual void Pause() {}
    virtual void Resume() {}

    // The instance kind the condition's class asks for; null for an unknown kind.
    static DlgConditionInstance* Create(DlgCondition* condition);

    int32_t mbEnabled = 1;
    WeakPtr<DlgCondition> mpCondition;
};

class DlgConditionInstanceRule : public DlgConditionInstance {
public:
    using DlgConditionInstance::DlgConditionInstance;
    bool Evaluate(const Ptr<DlgContext>& context) override;
};

class DlgConditionInstanceTime : public DlgConditionInstance, public UID::Owner {
public:
    explicit DlgConditionInstanceTime(DlgCondition* condition);
    bool Evaluate(const Ptr<DlgContext>& context) override;
    void SetEnabled(bool enabled) override;
    void Pause() override;
    void Resume() override;
    float GetTimeLeft() const;
    float GetDuration() const;

    // The game time (ScriptEngineHost::GetTotalGameTime) of the last measurement.
    double mLastStamp = 0.0;
    float mfElapsed = 0.0f;
    bool mbPaused = false;

private:
    const DlgConditionTime* Condition() const;
};

class DlgConditionInstanceInput : public DlgConditionInstance, public UID::Owner {
public:
    explicit DlgConditionInstanceInput(DlgCondition* condition);
    ~DlgConditionInstanceInput() override;
    bool Evaluate(const Ptr<DlgContext>& context) override;

    // Stores the flag of an id in the table; an id without an instance is ignored.
    static void SetFired(int32_t id, bool fired);
    // Whether the table holds id (its instance lives).
    static bool IsInTable(int32_t id);
};

class DlgConditionSetInstance {
public:
    DlgConditionSetInstance() = default;
    DlgConditionSetInstance(const DlgConditionSetInstance&) = delete;
    DlgConditionSetInstance& operator=(const DlgConditionSetInstance&) = delete;
    virtual ~DlgConditionSetInstance();

    // An enabled instance per condition of set, in order (null: nothing).
    void Build(DlgConditionSet* set);
    // The conditions in order, stopping at the first false; true when empty.
    bool Evaluate(const Ptr<DlgContext>& context);
    void Pause();
    void Resume();
    // id := the last input condition's id (-1 without one); whether there was one.
    bool FindInputConditionID(int32_t& id) const;
    // The last time condition's id, time left and duration; whether there was one.
    bool FindTimeCondition(int32_t& id, float& timeLeft, float& duration) const;

    std::vector<DlgConditionInstance*> mConditions; // owned
};
