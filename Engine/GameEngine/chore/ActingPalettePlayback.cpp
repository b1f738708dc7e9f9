#include "chore/ActingPalettePlayback.h"

#include <map>
#include <string>
#include <vector>

#include "anim/AnimationManager.h"
#include "chore/ActorAgentMapper.h"
#include "chore/Chore.h"
#include "chore/Style.h"
#include "meta/Map.h"
#include "meta/MethodOptimizedImpl.h"
#include "resource/PropertySet.h"
#include "resource/ResourcePreferences.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"

using PaletteStatus = ActingPaletteClass::PaletteClassStatus;

namespace {

using PaletteStatusEndCallback = MethodOptimizedImpl<PaletteStatus, void (*)(PaletteStatus*)>;
using PaletteStatusControllerCallback = MethodOptimizedImpl<PaletteStatus, void (*)(PlaybackController*)>;
using PaletteStatusArray = std::vector<Ptr<PaletteStatus>>;
using PaletteStatusTable = std::map<std::string, PaletteStatusArray>;

PaletteStatusTable sPaletteTables[PaletteStatus::kSlotCount];
ActingPaletteClass::PaletteClassMonitor* sPaletteMonitor = nullptr;

PaletteStatusTable* PaletteTableOf(int slot) {
    return slot >= 1 && slot <= PaletteStatus::kSlotCount ? &sPaletteTables[slot - 1] : nullptr;
}

bool PaletteIsMinusOne(float f) { return f >= -1.000001f && f <= -0.999999f; }
bool PaletteNear(float a, float b) { return a >= b - 1e-6f && a <= b + 1e-6f; }

float PalettePreference(const char* key, float fallback) {
    float value = fallback;
    if (PropertySet* prefs = ResourcePreferences::Get()) prefs->GetKeyValue(Symbol(key), value, true);
    return value;
}

float PaletteOutTime() {
    const float t = PalettePreference("Style Idle Transition Out Time Override", -1.0f);
    return PaletteIsMinusOne(t) ? -1.0f : t;
}

// Takes every status matching pred out of the tables, then tears them down (their end
// callbacks may change the tables).
template <class Pred> void PaletteDeleteWhere(Pred pred) {
    std::vector<Ptr<PaletteStatus>> doomed;
    for (PaletteStatusTable& table : sPaletteTables)
        for (auto& [name, array] : table)
            for (auto it = array.begin(); it != array.end();) {
                if (pred(**it)) {
                    doomed.push_back(*it);
                    it = array.erase(it);
                } else {
                    ++it;
                }
            }
    for (Ptr<PaletteStatus>& status : doomed) status->TearDown();
}

void PaletteDestroyHook(ActingPaletteClass* dying) { PaletteStatus::DeleteStatusesOfClass(dying); }

const char* const kPaletteStyleKeys[] = {"Style Idle",  "Style Guide",  "Style Idle2", "Style Guide2",
                                         "Style Idle3", "Style Guide3", "Style Idle4", "Style Guide4",
                                         "Style Idle5", "Style Guide5"};

} // namespace

void PtrModifyRefCount(PaletteStatus* status, int delta) {
    if (!status) return;
    status->mRefCount += delta;
    if (delta < 0 && status->mRefCount <= 0) delete status;
}

PaletteStatus::PaletteClassStatus(bool requestFlag) : mbRequestFlag(requestFlag) {}

PaletteStatus::~PaletteClassStatus() {
    // A status torn down by its table arrives here with nothing left to do; one deleted
    // otherwise still runs its end callbacks (a reference keeps the count off zero).
    mRefCount = 1 << 30;
    TearDown();
}

void PaletteStatus::TearDown() {
    if (mbTornDown) return;
    mbTornDown = true;
    Ptr<PaletteStatus> self(this);
    CallEndCallbacks();
    Release();
    mEndCallbacks.DeleteAll();
    mAnimOrChore.Clear();
    mhLockedResource.Clear();
    mpPrevious = nullptr;
    mpController = nullptr;
    mpPaletteClass = nullptr;
    mAgentName.clear();
}

void PaletteStatus::CallEndCallbacks() { mEndCallbacks.CallAll(this, nullptr); }

// ---- tables

PaletteStatus* PaletteStatus::GetCurrentStatus(int slot, const String& agent) {
    PaletteStatusTable* table = PaletteTableOf(slot);
    if (!table) return nullptr;
    auto it = table->find(agent);
    if (it == table->end() || it->second.empty()) return nullptr;
    return it->second.back().get();
}

int32_t PaletteStatus::GetStatusCount(int slot, const String& agent) {
    PaletteStatusTable* table = PaletteTableOf(slot);
    if (!table) return 0;
    auto it = table->find(agent);
    return it == table->end() ? 0 : static_cast<int32_t>(it->second.size());
}

PaletteStatus* PaletteStatus::GetStatus(int slot, const String& agent, int32_t index) {
    PaletteStatusTable* table = PaletteTableOf(slot);
    if (!table) return nullptr;
    auto it = table->find(agent);
    if (it == table->end() || index < 0 || index >= static_cast<int32_t>(it->second.size())) return nullptr;
    return it->second[index].get();
}

PaletteStatus* PaletteStatus::MakeStatus(int slot, const String& agent, PaletteStatus* current, bool requestFlag,
                                         int32_t ownerID) {
    auto* status = new PaletteStatus(requestFlag);
    (*PaletteTableOf(slot))[agent].push_back(Ptr<PaletteStatus>(status));
    status->mAgentName = agent;
    if (current && current->mState != eStatusReleased && !current->mbTornDown) {
        status->mpPrevious = current;
        status->mPriority = current->mPriority + 1;
    }
    status->mOwnerID = ownerID;
    status->mState = eStatusPending;
    return status;
}

bool PaletteStatus::RequestPaletteClass(int slot, const String& agent, const HandleBase& lockedResource,
                                        ActingPaletteClass* cls, bool requestFlag, int32_t groupID,
                                        int32_t ownerID) {
    if (cls && !PaletteTableOf(slot)) return false;
    Ptr<PaletteStatus> current = GetCurrentStatus(slot, agent);
    if (current && cls && groupID == -1)
        if (ActingPaletteGroup* group = cls->GetDefaultGroup()) groupID = group->GetUniqueID();
    if (cls && current && current->mSource == eSourceClass && current->mpPaletteClass.get() == cls &&
        current->mGroupID == groupID) {
        if (current->mState != eStatusFadingOut) return false;
        current->mState = eStatusPending;
        current->Start();
    }
    if (cls) {
        if (groupID == -1)
            if (ActingPaletteGroup* group = cls->GetDefaultGroup()) groupID = group->GetUniqueID();
        Ptr<PaletteStatus> status = MakeStatus(slot, agent, current.get(), requestFlag, ownerID);
        status->mpPaletteClass = cls;
        status->mGroupID = groupID;
        status->mhLockedResource = lockedResource;
        status->mSource = eSourceClass;
        status->Update();
        return true;
    }
    if (current) current->Stop(PaletteOutTime());
    return true;
}

bool PaletteStatus::RequestAnimOrChore(int slot, const String& agent, AnimOrChore idle, bool requestFlag,
                                       int32_t ownerID) {
    Ptr<PaletteStatus> current = GetCurrentStatus(slot, agent);
    if (current && current->mSource == eSourceAnimOrChore && !current->mAnimOrChore.GetName().IsEmpty() &&
        current->mAnimOrChore.HasObject() != idle.HasObject())
        return false;
    if (idle.GetName().IsEmpty()) {
        if (current) current->Stop(PaletteOutTime());
        return true;
    }
    if (!PaletteTableOf(slot)) return false;
    Ptr<PaletteStatus> status = MakeStatus(slot, agent, current.get(), requestFlag, ownerID);
    status->mAnimOrChore.mhAnim = idle.mhAnim;
    status->mAnimOrChore.mhChore = idle.mhChore;
    status->mSource = eSourceAnimOrChore;
    status->Update();
    return true;
}

void PaletteStatus::StopAllForOwner(int32_t ownerID) {
    std::vector<std::string> matchedAgents;
    for (PaletteStatusTable& table : sPaletteTables) {
        std::vector<std::string> names;
        for (auto& [name, array] : table) names.push_back(name);
        for (const std::string& name : names) {
            auto it = table.find(name);
            if (it == table.end()) continue;
            const PaletteStatusArray statuses = it->second; // a copy: stopping may change the array
            bool matched = false;
            for (const Ptr<PaletteStatus>& status : statuses) {
                if (status->mbTornDown || status->mOwnerID != ownerID) continue;
                matched = true;
                status->Stop(-1.0f);
                if (status->mbTornDown) continue;
                if (Ptr<PaletteStatus> previous = status->mpPrevious) previous->Stop(0.01f);
                if (status->mbTornDown) continue;
                status->mState = eStatusActive;
                status->CallEndCallbacks();
                status->Release();
            }
            if (matched) matchedAgents.push_back(name);
        }
    }
    for (const std::string& name : matchedAgents) {
        const String agentName = ActorAgentMapper::ActorToAgent(String(name));
        if (agentName.empty()) continue;
        Agent* agent = Agent::FindByName(Symbol(agentName));
        PropertySet* props = agent ? ModuleAgentProperties(agent) : nullptr;
        if (!props) continue;
        Style::SetStyleIdlesOn(*props, false);
        for (const char* key : kPaletteStyleKeys) props->SetKeyValue(Symbol(key), String(), true);
    }
    Purge();
}

void PaletteStatus::DeleteAllStatuses() {
    // Tearing down may start new statuses; a few rounds take those too.
    for (int round = 0; round < 8; ++round) {
        bool any = false;
        for (PaletteStatusTable& table : sPaletteTables)
            for (auto& [name, array] : table) any = any || !array.empty();
        if (!any) return;
        PaletteDeleteWhere([](PaletteStatus&) { return true; });
    }
}

void PaletteStatus::DeleteStatusesOfClass(ActingPaletteClass* cls) {
    if (!cls) return;
    PaletteDeleteWhere([cls](PaletteStatus& s) { return s.mpPaletteClass.get() == cls; });
}

void PaletteStatus::Purge() {
    PaletteDeleteWhere([](PaletteStatus& s) { return s.mState == eStatusReleased; });
}

// ---- one status

ActingPaletteGroup* PaletteStatus::GetGroup() const {
    return mpPaletteClass ? mpPaletteClass->FindGroup(mGroupID) : nullptr;
}

float PaletteStatus::GetIdleTransitionTime(const ActingPaletteGroup* group) {
    if (group && !PaletteIsMinusOne(group->mIdleTransitionTimeOverride) && group->mIdleTransitionTimeOverride >= 0.0f)
        return group->mIdleTransitionTimeOverride;
    return PalettePreference("Style Idle Transition Time", 0.5f);
}

float PaletteStatus::GetTransitionTime(const ActingPaletteGroup* from, const ActingPaletteGroup* to) {
    if (!from && !to) return PalettePreference("Style Idle Transition Time", 0.5f);
    if (!from) return GetIdleTransitionTime(to);
    if (!to) return GetIdleTransitionTime(from);
    if (!PaletteIsMinusOne(to->mIdleTransitionTimeOverride) && to->mIdleTransitionTimeOverride >= 0.0f)
        return to->mIdleTransitionTimeOverride;
    return GetIdleTransitionTime(from);
}

Ptr<PlaybackController> PaletteStatus::PlayAnimOrChoreOnAgent(const AnimOrChore& idle, int32_t priority,
                                                              const String& agentName,
                                                              const HandleBase& lockedResource, float t,
                                                              int32_t curve) {
    if (Animation* animation = idle.mhAnim.GetObject()) {
        Agent* agent = Agent::FindByName(Symbol(agentName));
        if (!agent || !agent->mpNode) return nullptr;
        AnimationManager* manager = agent->mpNode->GetObjData<AnimationManager>(Symbol(), true);
        if (!manager) return nullptr;
        manager->mpAgent = agent;
        Ptr<PlaybackController> controller(new PlaybackController());
        if (!lockedResource.IsEmpty()) controller->AddHandleLock(lockedResource.GetHandleObjectInfo());
        controller->SetLength(animation->mLength);
        controller->SetPriority(priority);
        manager->ApplyAnimation(controller.get(), animation, AnimationManager::kAllTargets);
        controller->SetName(idle.mhAnim.GetObjectName());
        controller->Play();
        controller->FadeIn(t, curve);
        controller->SetFlags(PlaybackController::eLooping);
        return controller;
    }
    if (Chore* chore = idle.mhChore.GetObject()) {
        Map<String, String> remap;
        if (Agent* agent = Agent::FindByName(Symbol(agentName)))
            for (const char* name : {"default", "Default", "DEFAULT"}) remap[String(name)] = agent->mName;
        Ptr<PlaybackController> controller(new PlaybackController());
        if (!lockedResource.IsEmpty()) controller->AddHandleLock(lockedResource.GetHandleObjectInfo());
        chore->CreateInstance(priority, &remap, controller.get(), false);
        controller->Play();
        controller->FadeIn(t, curve);
        controller->SetFlags(PlaybackController::eLooping);
        return controller;
    }
    return nullptr;
}

void PaletteStatus::Start() {
    if (mState != eStatusPending || mbTornDown) return;
    Ptr<PaletteStatus> self(this);
    Ptr<PaletteStatus> previous = mpPrevious;
    float t = -1.0f;
    if (!previous) t = PalettePreference("Style Idle Transition In Time Override", -1.0f);
    ActingPaletteGroup* group = GetGroup();
    if (previous || PaletteIsMinusOne(t)) t = GetTransitionTime(previous ? previous->GetGroup() : nullptr, group);
    if (mpPaletteClass && mpPaletteClass->mInstantChange) t = 0.0f;
    if (previous) {
        previous->mEndCallbacks.Remove(PaletteStatusEndCallback(this, &PaletteStatus::OnPreviousEnded));
        previous->mEndCallbacks.Add(new PaletteStatusEndCallback(this, &PaletteStatus::OnPreviousEnded));
    }
    if (t <= 1e-5f) t = 1e-5f;
    if (Ptr<PlaybackController> old = std::move(mpController))
        old->GetCompletionCallbacks().Remove(
            PaletteStatusControllerCallback(this, &PaletteStatus::OnControllerCompleted));
    const int32_t curve = group && group->mIdleTransitionKind == ActingPaletteGroup::EnumIdleTransition::eTransitionEaseInOut
                              ? PlaybackController::eFadeSmooth
                              : PlaybackController::eFadeLinear;
    AnimOrChore idle;
    if (!mAnimOrChore.GetName().IsEmpty()) {
        idle.mhAnim = mAnimOrChore.mhAnim;
        idle.mhChore = mAnimOrChore.mhChore;
    } else if (group) {
        idle.mhAnim = group->mIdle.mhAnim;
        idle.mhChore = group->mIdle.mhChore;
    }
    Ptr<PlaybackController> controller = PlayAnimOrChoreOnAgent(idle, mPriority, mAgentName, mhLockedResource, t, curve);
    if (mbTornDown) {
        if (controller) controller->Kill();
        return;
    }
    mpController = controller;
    if (controller) {
        controller->GetCompletionCallbacks().Add(
            new PaletteStatusControllerCallback(this, &PaletteStatus::OnControllerCompleted));
        if (previous && previous->mpController) controller->SetTime(previous->mpController->GetEffectiveTime());
        mState = eStatusFadingIn;
    }
    if (Agent* agent = Agent::FindByName(Symbol(mAgentName)))
        if (PropertySet* props = ModuleAgentProperties(agent)) {
            props->SetKeyValue(Symbol("Talking Idle"), group ? group->mTalkingIdle : AnimOrChore(), true);
            if (group && group->mMumbleMouth.HasObject())
                props->SetKeyValue(Symbol("Mumble Mouth Animation"), group->mMumbleMouth, true);
        }
    if (controller && previous && previous->mpController && previous->mpController->GetLength() > 0.0f)
        controller->SetTimeFraction(previous->mpController->GetEffectiveTime() / previous->mpController->GetLength());
    // An eased fade counts from the time it started at: after the jump to the previous
    // idle's phase it starts again there, or it would end at once.
    if (controller && previous && controller->HasFlags(PlaybackController::eFadeActive)) {
        controller->SetContribution(1.0f);
        controller->FadeIn(t, curve);
    }
    if (mState != eStatusFadingIn) {
        if (previous) previous->Stop(0.01f);
        if (!mbTornDown) mState = eStatusActive;
    }
}

void PaletteStatus::Update() {
    if (mbTornDown) return;
    Ptr<PaletteStatus> self(this);
    if (mState == eStatusPending) Start();
    if (mbTornDown) return;
    if (mState == eStatusFadingIn && mpController && PaletteNear(mpController->GetListenerContribution(), 1.0f)) {
        if (Ptr<PaletteStatus> previous = mpPrevious) previous->Stop(0.01f);
        if (mbTornDown) return;
        mState = eStatusActive;
    }
    if (mState == eStatusFadingOut && mpController && PaletteNear(mpController->GetListenerContribution(), 0.0f))
        Finish();
}

void PaletteStatus::Stop(float t) {
    if (mbTornDown) return;
    Ptr<PaletteStatus> self(this);
    if (mpController && (mState == eStatusFadingIn || mState == eStatusActive)) {
        if (PaletteIsMinusOne(t)) t = GetTransitionTime(GetGroup(), nullptr);
        if (t > 0.0f) {
            mpController->FadeOut(t, PlaybackController::eFadeLinear);
            mState = eStatusFadingOut;
            return;
        }
        Ptr<PlaybackController> controller = mpController;
        controller->GetCompletionCallbacks().Remove(
            PaletteStatusControllerCallback(this, &PaletteStatus::OnControllerCompleted));
        controller->Stop();
        controller->Complete();
        Finish();
        return;
    }
    Finish();
}

void PaletteStatus::Finish() {
    if (mbTornDown) return;
    Ptr<PaletteStatus> self(this);
    if (Ptr<PaletteStatus> previous = mpPrevious) previous->Stop(0.01f);
    if (mbTornDown) return;
    mState = eStatusActive;
    CallEndCallbacks();
    Release();
}

void PaletteStatus::Release() {
    if (Ptr<PaletteStatus> previous = std::move(mpPrevious))
        previous->mEndCallbacks.Remove(PaletteStatusEndCallback(this, &PaletteStatus::OnPreviousEnded));
    if (Ptr<PlaybackController> controller = std::move(mpController))
        controller->GetCompletionCallbacks().Remove(
            PaletteStatusControllerCallback(this, &PaletteStatus::OnControllerCompleted));
    mState = eStatusReleased;
    mpPaletteClass = nullptr;
}

void PaletteStatus::OnPreviousEnded(PaletteStatus* ended) {
    mPriority = kBasePriority;
    if (mpController) mpController->SetPriority(kBasePriority);
    if (ended) ended->mEndCallbacks.Remove(PaletteStatusEndCallback(this, &PaletteStatus::OnPreviousEnded));
    mpPrevious = nullptr;
}

void PaletteStatus::OnControllerCompleted(PlaybackController*) {
    if (mbTornDown) return;
    Ptr<PaletteStatus> self(this);
    Release();
}

void ActingPaletteClass::PaletteClassMonitor::Update() { PaletteStatus::Purge(); }

void InstallPalettePlayback() {
    if (!sPaletteMonitor) sPaletteMonitor = new ActingPaletteClass::PaletteClassMonitor();
    ActingPaletteClass::SetDestroyHook(&PaletteDestroyHook);
}

void UninstallPalettePlayback() {
    PaletteStatus::DeleteAllStatuses();
    for (PaletteStatusTable& table : sPaletteTables) table.clear();
    ActingPaletteClass::SetDestroyHook(nullptr);
    delete sPaletteMonitor;
    sPaletteMonitor = nullptr;
}
