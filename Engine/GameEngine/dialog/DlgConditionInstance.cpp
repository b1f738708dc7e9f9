#include "dialog/DlgConditionInstance.h"

#include "meta/Map.h"
#include "scene/Scene.h"
#include "script/ScriptEngineHost.h"

namespace {

// Game time in seconds: the frame steps summed, the global time scale already in each.
double DlgGameTimeNow() { return GetScriptEngineHost().GetTotalGameTime(); }

// Input condition ids and their fired flags; one entry per live input condition instance.
Map<int32_t, bool>& DlgInputConditionTable() {
    static Map<int32_t, bool> table;
    return table;
}

UID::Generator& DlgInputConditionIDs() {
    static UID::Generator generator;
    return generator;
}

} // namespace

DlgConditionInstance* DlgConditionInstance::Create(DlgCondition* condition) {
    if (dynamic_cast<DlgConditionRule*>(condition)) return new DlgConditionInstanceRule(condition);
    if (dynamic_cast<DlgConditionTime*>(condition)) return new DlgConditionInstanceTime(condition);
    if (dynamic_cast<DlgConditionInput*>(condition)) return new DlgConditionInstanceInput(condition);
    return nullptr;
}

bool DlgConditionInstanceRule::Evaluate(const Ptr<DlgContext>&) {
    auto* rule = dynamic_cast<DlgConditionRule*>(mpCondition.Get());
    return rule && rule->mRule.EvaluateConditions();
}

// ---- time

DlgConditionInstanceTime::DlgConditionInstanceTime(DlgCondition* condition)
    : DlgConditionInstance(condition), mLastStamp(DlgGameTimeNow()) {
    // Nothing is counted until the set enables it.
    mbEnabled = false;
}

const DlgConditionTime* DlgConditionInstanceTime::Condition() const {
    return dynamic_cast<const DlgConditionTime*>(mpCondition.Get());
}

void DlgConditionInstanceTime::SetEnabled(bool enabled) {
    mbEnabled = enabled;
    if (enabled) {
        mLastStamp = DlgGameTimeNow();
        mfElapsed = 0.0f;
    }
}

bool DlgConditionInstanceTime::Evaluate(const Ptr<DlgContext>&) {
    const DlgConditionTime* condition = Condition();
    if (!mbEnabled || mbPaused || !condition) return false;
    if (condition->mDurationClass == DlgConditionTime::eIndefinitely) return false;
    // Game time, never the wall clock: a fixed-step run waits the same frames on any
    // machine. The global time scale is in the game time already.
    const double now = DlgGameTimeNow();
    double seconds = now > mLastStamp ? now - mLastStamp : 0.0;
    mLastStamp = now;
    if (Scene* scene = Scene::GetFirstVisible()) seconds *= scene->mTimeScale;
    mfElapsed += float(seconds);
    return mfElapsed >= condition->mSeconds;
}

void DlgConditionInstanceTime::Pause() {
    Evaluate(nullptr); // banks the time up to now
    mbPaused = true;
}

void DlgConditionInstanceTime::Resume() {
    mbPaused = false;
    mLastStamp = DlgGameTimeNow();
}

float DlgConditionInstanceTime::GetTimeLeft() const {
    const DlgConditionTime* condition = Condition();
    if (!condition) return 0.0f;
    if (condition->mDurationClass == DlgConditionTime::eIndefinitely) return 10000.0f;
    return condition->mSeconds - mfElapsed;
}

float DlgConditionInstanceTime::GetDuration() const {
    const DlgConditionTime* condition = Condition();
    if (!condition) return 0.0f;
    if (condition->mDurationClass == DlgConditionTime::eIndefinitely) return -1.0f;
    return condition->mSeconds;
}

// ---- input

DlgConditionInstanceInput::DlgConditionInstanceInput(DlgCondition* condition)
    : DlgConditionInstance(condition), UID::Owner(DlgInputConditionIDs()) {
    DlgInputConditionTable()[miUniqueID] = false;
}

DlgConditionInstanceInput::~DlgConditionInstanceInput() { DlgInputConditionTable().erase(miUniqueID); }

bool DlgConditionInstanceInput::Evaluate(const Ptr<DlgContext>&) {
    if (!mbEnabled) return false;
    auto it = DlgInputConditionTable().find(miUniqueID);
    return it != DlgInputConditionTable().end() && it->second;
}

void DlgConditionInstanceInput::SetFired(int32_t id, bool fired) {
    auto it = DlgInputConditionTable().find(id);
    if (it != DlgInputConditionTable().end()) it->second = fired;
}

bool DlgConditionInstanceInput::IsInTable(int32_t id) { return DlgInputConditionTable().count(id) != 0; }

// ---- sets

DlgConditionSetInstance::~DlgConditionSetInstance() {
    for (DlgConditionInstance* instance : mConditions) delete instance;
}

void DlgConditionSetInstance::Build(DlgConditionSet* set) {
    if (!set) return;
    for (int32_t i = 0; i < set->GetSize(); ++i) {
        DlgConditionInstance* instance = DlgConditionInstance::Create(set->GetCondition(i));
        if (!instance) continue;
        instance->SetEnabled(true);
        mConditions.push_back(instance);
    }
}

bool DlgConditionSetInstance::Evaluate(const Ptr<DlgContext>& context) {
    for (DlgConditionInstance* instance : mConditions)
        if (!instance->Evaluate(context)) return false;
    return true;
}

void DlgConditionSetInstance::Pause() {
    for (DlgConditionInstance* instance : mConditions) instance->Pause();
}

void DlgConditionSetInstance::Resume() {
    for (DlgConditionInstance* instance : mConditions) instance->Resume();
}

bool DlgConditionSetInstance::FindInputConditionID(int32_t& id) const {
    id = UID::Generator::InvalidID();
    bool found = false;
    for (DlgConditionInstance* instance : mConditions) {
        if (auto* input = dynamic_cast<DlgConditionInstanceInput*>(instance)) {
            id = input->GetUniqueID();
            found = true;
        }
    }
    return found;
}

bool DlgConditionSetInstance::FindTimeCondition(int32_t& id, float& timeLeft, float& duration) const {
    id = UID::Generator::InvalidID();
    bool found = false;
    for (DlgConditionInstance* instance : mConditions) {
        if (auto* time = dynamic_cast<DlgConditionInstanceTime*>(instance)) {
            id = time->GetUniqueID();
            timeLeft = time->GetTimeLeft();
            duration = time->GetDuration();
            found = true;
        }
    }
    return found;
}
