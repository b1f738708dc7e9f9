#include "chore/LipSync.h"

#include <cmath>

#include "anim/AddToChore.h"
#include "anim/AnimationManager.h"
#include "anim/AnimationMixer.h"
#include "anim/AnimationMixerBase.h"
#include "anim/AnimationMixerInstall.h"
#include "anim/PlaybackController.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/MethodOptimizedImpl.h"
#include "meta/ObjOwner.h"
#include "meta/PtrBase.h"
#include "resource/PropertyResourceFile.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"
#include "script/ScriptEngineHost.h"

namespace {

const Symbol kLipSyncPhoneme("Phoneme");
const Symbol kLipSyncPhonemeOverride("Phoneme Override");
const Symbol kLipSyncPhonemeTable("Phoneme Table");
const Symbol kLipSyncPhonemeEnable("Phoneme Enable");

// A key time that could never be reached (NaN, infinite) or lies before the start counts as
// 0, so every envelope ends.
float LipSyncKeyTime(float t) { return std::isfinite(t) && t > 0.0f ? t : 0.0f; }

void LipSyncReport(const Agent* agent, const PhonemeKey& key, const char* why) {
    ConsoleBase* console = GetEngineConsole();
    if (!console) return;
    const String text = String("Lip sync of agent ") + (agent ? agent->mName : String()) + ": phoneme key " +
                        key.mPhoneme.DisplayText() + " " + why;
    console->WriteLine(0, "LipSync", text.c_str());
}

// The key as it plays: a target that is no number or infinite plays as 0 (a NaN would stay in
// the controller's contribution for the whole envelope), and times that are no number,
// infinite or whose sum is (3e38 each) count as 0, so the envelope ends at the first update.
// Each fault is reported once, when the key arrives.
PhonemeKey LipSyncPlayableKey(const Agent* agent, const PhonemeKey& key) {
    PhonemeKey out = key;
    if (!std::isfinite(out.mTargetContribution)) {
        LipSyncReport(agent, key, "has a target contribution that is not a finite number; playing it at 0");
        out.mTargetContribution = 0.0f;
    }
    out.mFadeInTime = LipSyncKeyTime(key.mFadeInTime);
    out.mHoldTime = LipSyncKeyTime(key.mHoldTime);
    out.mFadeOutTime = LipSyncKeyTime(key.mFadeOutTime);
    const bool timesFinite =
        std::isfinite(key.mFadeInTime) && std::isfinite(key.mHoldTime) && std::isfinite(key.mFadeOutTime);
    if (!timesFinite || !std::isfinite(out.mFadeInTime + out.mHoldTime + out.mFadeOutTime)) {
        LipSyncReport(agent, key, "has times that are not finite or add up past any time; it ends at once");
        out.mFadeInTime = out.mHoldTime = out.mFadeOutTime = 0.0f;
    }
    return out;
}

} // namespace

// Hands a phoneme's values to its entry's mixers; the gatherer decides which go as they are
// and which join the phoneme's pose compound.
class LipSyncMixerRouter final : public ChoreAgentInstInterface {
public:
    explicit LipSyncMixerRouter(LipSyncTableEntry& entry) : mEntry(entry) {}
    void AddValue(AddToChoreContext& context, AnimationValueInterfaceBase* value) override {
        mEntry.AddToMixer(context.mpController, value);
    }

private:
    LipSyncTableEntry& mEntry;
};

// ---- table entries

void PtrModifyRefCount(LipSyncTableEntry* entry, int delta) {
    if (!entry) return;
    entry->mRefCount += delta;
    if (delta < 0 && entry->mRefCount <= 0) delete entry;
}

LipSyncTableEntry::~LipSyncTableEntry() {
    if (Ptr<PlaybackController> master = std::move(mpController)) master->Kill();
    auto drop = [](LipSyncPhonemePlayback* record) {
        if (!record) return;
        if (Ptr<PlaybackController> c = std::move(record->mpController))
            if (!c->HasFlags(PlaybackController::eOwnerDriven)) c->Kill();
        delete record;
    };
    while (LipSyncPhonemePlayback* record = mActivePhonemes.GetHead()) {
        mActivePhonemes.Remove(record);
        drop(record);
    }
    for (auto& [phoneme, record] : mIdlePhonemes) drop(record);
    mIdlePhonemes.clear();
    mMixerAnimation.ClearValues();
    mhTable.Clear();
}

void LipSyncTableEntry::AttachToAgent(Agent* agent) {
    if (!agent || !agent->mpNode || !mpController) return;
    AnimationManager* manager = agent->mpNode->GetObjData<AnimationManager>(Symbol(), true);
    if (!manager) return;
    manager->mpAgent = agent;
    manager->ApplyAnimation(mpController.get(), &mMixerAnimation,
                            AnimationManager::eTargetSkeleton | AnimationManager::eTargetMesh);
    mpController->Play();
}

void LipSyncTableEntry::AddToMixer(PlaybackController* controller, AnimationValueInterfaceBase* value) {
    if (!controller || !value) return;
    MetaClassDescription* type = value->GetValueType();
    Ptr<AnimationValueInterfaceBase> found = mMixerAnimation.FindValue(value->GetName(), type, value->GetFlagsHighByte());
    AnimationValueInterfaceBase* mixer = found.get();
    if (!mixer) {
        AnimationMixerBase* made = CreateAnimationMixer(type);
        if (!made) {
            // No mixer for this type: the value cannot play (a compound made for it goes).
            ReleaseOwnedValue(value);
            return;
        }
        // The mixer is the entry's whoever owns the value.
        made->mFlags |= value->GetFlags() & ~uint32_t(AnimationValueInterfaceBase::eValueOwnedByMixer |
                                                      AnimationValueInterfaceBase::eValueNotOwned);
        made->mName = value->GetName();
        if (!mMixerAnimation.AddValue(made)) {
            delete made;
            ReleaseOwnedValue(value);
            return;
        }
        mixer = made;
    }
    mixer->AddValue(controller, value, kFullWeights, 1);
}

LipSyncPhonemePlayback* LipSyncTableEntry::CreatePhoneme(Symbol phoneme, Agent* agent) {
    PhonemeTable* table = mhTable.GetObject();
    if (!table || !mpController) return nullptr;
    const Symbol name = table->GetPhonemeName(phoneme);
    if (name.IsEmpty()) return nullptr;
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetName(name);
    controller->SetParent(mpController.get());
    controller->SetFlags(PlaybackController::eLooping);
    controller->SetContribution(0.0f);
    controller->SetLength(table->GetPhonemeLength(phoneme));
    controller->SetPriority(mpController->GetPriority());
    Ptr<Animation> animation = table->CreatePhonemeAnimation(phoneme, agent, controller.get());
    if (!animation) {
        // Ended and let go, so that neither the master nor a chore instance keeps it alive.
        controller->Kill();
        controller->DetachFromParent(mpController.get());
        return nullptr;
    }
    auto* record = new LipSyncPhonemePlayback();
    record->mpController = controller;
    record->mPhoneme = phoneme;

    LipSyncMixerRouter router(*this);
    AddToChoreContext context;
    context.mpAgentInst = &router;
    context.mpController = controller.get();
    AddToChoreGatherer gatherer(context, nullptr);
    for (int32_t i = 0; i < animation->GetNumValues(); ++i) gatherer.Add(animation->GetValue(i));
    gatherer.Finish();
    return record;
}

LipSyncPhonemePlayback* LipSyncTableEntry::AcquirePhoneme(Symbol phoneme, Agent* agent) {
    LipSyncPhonemePlayback* record = nullptr;
    auto it = mIdlePhonemes.lower_bound(phoneme);
    if (it != mIdlePhonemes.end() && it->first == phoneme) {
        record = it->second;
        mIdlePhonemes.erase(it);
    } else {
        record = CreatePhoneme(phoneme, agent);
    }
    if (!record) return nullptr;
    record->mpController->Play();
    mActivePhonemes.PushBack(record);
    return record;
}

void LipSyncTableEntry::UpdatePhonemes() {
    const float dt = GetScriptEngineHost().GetFrameTime();
    for (LipSyncPhonemePlayback* record = mActivePhonemes.GetHead(); record;) {
        LipSyncPhonemePlayback* next = IntrusiveList<LipSyncPhonemePlayback, 0>::Next(record);
        const float fadeIn = record->mFadeInTime, hold = record->mHoldTime, fadeOut = record->mFadeOutTime;
        const float total = fadeIn + fadeOut + hold;
        const float m = record->mTargetContribution;
        if (record->mElapsed < total) {
            const float elapsed = record->mElapsed;
            float s, a3, a2, a1, a0;
            if (elapsed < fadeIn) {
                s = elapsed / fadeIn;
                a3 = -m, a2 = 1.5f * m, a1 = 0.5f * m, a0 = 0.0f;
            } else if (elapsed < fadeIn + hold) {
                s = (elapsed - fadeIn) / hold;
                a3 = 0.0f, a2 = -0.5f * m, a1 = 0.5f * m, a0 = m;
            } else {
                s = (elapsed - fadeIn - hold) / fadeOut;
                a3 = m, a2 = -1.5f * m, a1 = -0.5f * m, a0 = m;
            }
            s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
            record->mpController->SetContribution(((a3 * s + a2) * s + a1) * s + a0);
            record->mElapsed += dt;
        }
        if (record->mElapsed >= total) RetirePhoneme(record);
        record = next;
    }
}

void LipSyncTableEntry::RetirePhoneme(LipSyncPhonemePlayback* record) {
    if (!record) return;
    mActivePhonemes.Remove(record);
    record->mpController->Stop();
    record->mElapsed = 0.0f;
    record->mFadeInTime = record->mHoldTime = record->mFadeOutTime = 0.0f;
    record->mTargetContribution = 0.0f;
    record->mpController->SetContribution(0.0f);
    record->mpController->SetPriority(kIdlePriority);
    mIdlePhonemes.emplace(record->mPhoneme, record);
}

// ---- the module

LipSync::LipSync(const LipSync& other)
    : Periodic(other), mAgent(other.mAgent), mCurrentTable(other.mCurrentTable), mCurrentKey(other.mCurrentKey),
      mTables(other.mTables), mNextPriority(other.mNextPriority), mbEnabled(other.mbEnabled) {}

LipSync::~LipSync() {
    std::map<Symbol, Ptr<TableEntry>> tables;
    tables.swap(mTables);
    mCurrentTable = nullptr;
    while (!tables.empty()) tables.erase(tables.begin());
    DetachAgent();
    PlaybackController::CollectReleased();
}

bool LipSync::RegisterModuleProperties(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet set;
    set.SetKeyValue(kLipSyncPhoneme, PhonemeKey(), true);
    set.SetKeyValue(kLipSyncPhonemeOverride, PhonemeKey(), true);
    set.SetKeyValue(kLipSyncPhonemeTable, Handle<PhonemeTable>(), true);
    set.SetKeyValue(kLipSyncPhonemeEnable, true, true);
    set.SetKeyValue(Symbol("Mumble Mouth Animation"), AnimOrChore(), true);
    set.SetKeyValue(Symbol("Phoneme Base Animation"), AnimOrChore(), true);
    return MergeDefaultsIntoPropertyResource(location, kModulePropsName, set);
}

void LipSync::AttachToAgent(Agent* agent, const Handle<PropertySet>& moduleFile) {
    if (!agent || !agent->mpNode || !AgentUsesModule(agent, moduleFile)) return;
    auto* module = static_cast<LipSync*>(MetaLifecycle::New<LipSync>());
    if (!module) return;
    module->SetAgent(agent);
    agent->mpNode->AddObjData<LipSync>(module, Symbol());
}

LipSync* LipSync::Get(Agent* agent) {
    if (!agent || !agent->mpNode) return nullptr;
    return agent->mpNode->GetObjData<LipSync>(Symbol(), false);
}

void LipSync::SetAgent(Agent* agent) {
    DetachAgent();
    mAgent = agent;
    PropertySet* props = ModuleAgentProperties(agent);
    if (!props) return;
    mbCallbacksBound = true;
    props->AddKeyCallback(kLipSyncPhoneme, MakeMethodCallback(this, &LipSync::OnPhonemeChanged));
    props->AddKeyCallback(kLipSyncPhonemeOverride, MakeMethodCallback(this, &LipSync::OnPhonemeChanged));
    props->AddKeyCallback(kLipSyncPhonemeTable, MakeMethodCallback(this, &LipSync::OnPhonemeTableChanged));
    props->AddKeyCallback(kLipSyncPhonemeEnable, MakeMethodCallback(this, &LipSync::OnPhonemeEnableChanged));
    props->CallAllKeyCallbacksForTarget(this);
}

void LipSync::DetachAgent() {
    if (mAgent && mbCallbacksBound)
        if (PropertySet* props = ModuleAgentProperties(mAgent.get())) props->RemoveAllCallbacks(this);
    mbCallbacksBound = false;
    mAgent = nullptr;
}

void LipSync::OnPhonemeChanged(const PhonemeKey& key) {
    mCurrentKey = key;
    if (!mCurrentTable) return;
    PhonemePlayback* record = mCurrentTable->AcquirePhoneme(key.mPhoneme, mAgent.get());
    if (!record) return;
    const PhonemeKey playable = LipSyncPlayableKey(mAgent.get(), key);
    record->mTargetContribution = playable.mTargetContribution;
    record->mElapsed = 0.0f;
    record->mFadeInTime = playable.mFadeInTime;
    record->mHoldTime = playable.mHoldTime;
    record->mFadeOutTime = playable.mFadeOutTime;
    record->mpController->SetPriority(mNextPriority);
    mNextPriority += kPriorityStep;
}

void LipSync::OnPhonemeTableChanged(const Handle<PhonemeTable>& table) {
    const Symbol name = table.GetObjectName();
    if (mCurrentTable && mCurrentTable->mhTable.GetObjectName() == name) return;
    Handle<PhonemeTable> handle = table;
    if (name.IsEmpty() || !handle.GetObject()) {
        mCurrentTable = nullptr;
        return;
    }
    auto it = mTables.find(name);
    if (it != mTables.end()) {
        mCurrentTable = it->second.get();
        return;
    }
    Ptr<TableEntry> entry = CreateTableEntry(handle);
    mCurrentTable = entry.get();
    if (!entry) return;
    mTables[name] = entry;
    entry->AttachToAgent(mAgent.get());
}

void LipSync::OnPhonemeEnableChanged(const bool& enabled) {
    if (enabled == mbEnabled) return;
    mbEnabled = enabled;
    for (auto& [name, entry] : mTables)
        if (entry->mpController) entry->mpController->SetContribution(enabled ? 1.0f : 0.0f);
}

Ptr<LipSync::TableEntry> LipSync::CreateTableEntry(const Handle<PhonemeTable>& table) {
    Handle<PhonemeTable> handle = table;
    PhonemeTable* object = handle.GetObject();
    if (!object) return nullptr;
    Ptr<TableEntry> entry(new TableEntry());
    Ptr<PlaybackController> master(new PlaybackController());
    master->SetName(handle.GetObjectName());
    master->SetLength(1.0f);
    master->SetContribution(mbEnabled ? 1.0f : 0.0f);
    master->SetFlags(PlaybackController::eLooping);
    master->SetPriority(TableEntry::kIdlePriority);
    entry->mpController = master;
    entry->mhTable = handle;
    Set<Symbol> playable;
    object->CollectPlayablePhonemes(playable);
    for (Symbol phoneme : playable) entry->mIdlePhonemes.emplace(phoneme, entry->CreatePhoneme(phoneme, mAgent.get()));
    return entry;
}

void LipSync::Update() {
    for (auto& [name, entry] : mTables) entry->UpdatePhonemes();
    int32_t playing = 0;
    for (auto it = mTables.begin(); it != mTables.end();) {
        TableEntry* entry = it->second.get();
        const int32_t active = entry->GetActiveCount();
        playing += active;
        if (entry != mCurrentTable && active == 0) it = mTables.erase(it);
        else ++it;
    }
    if (playing == 0) mNextPriority = kFirstPhonemePriority;
}

void LipSync::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER_AS(d, LipSync, mAgent, Ptr<PtrBase>, 0);
    GE_META_MEMBER_AS(d, LipSync, mCurrentTable, Ptr<PtrBase>, 0);
    GE_META_MEMBER(d, LipSync, mCurrentKey, 0);
}

void InstallLipSyncModule() {
    SetModuleAttachHook(eAttach_LipSync, &LipSync::AttachToAgent);
    SetModuleDefaultsHook(LipSync::kModulePropsName, &LipSync::RegisterModuleProperties);
}
