#include "movement/FootSteps.h"

#include "anim/PlaybackController.h"
#include "audio/Sound.h"
#include "core/Transform.h"
#include "meta/MethodOptimizedImpl.h"
#include "meta/PtrBase.h"
#include "movement/WalkAnimator.h"
#include "movement/WalkBoxGeometry.h"
#include "resource/PropertyResourceFile.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/WalkBoxes.h"
#include "script/ScriptEngineHost.h"

namespace FootStepsKey {
const Symbol kSoundFiles("Footsteps - Sound files");
const Symbol kMaterialSoundFiles("Footsteps - Material Sound files");
const Symbol kVolumeAdjust("Footsteps - Volume Adjust");
const Symbol kMinHeight("Footsteps - Min Height");
const Symbol kMaxHeight("Footsteps - Max Height");
const Symbol kUseWalkAnimator("Footsteps - Use Walk Animator");
const Symbol kPreload("Footsteps - Preload");
const Symbol kFootNodes("Footsteps - Foot Nodes");
const Symbol kBus("Footsteps - Bus");
const Symbol kSelectedBank("Footsteps - Selected Footstep Bank");
const Symbol kFootstepBanks("Footsteps - Footstep Banks");
} // namespace FootStepsKey

namespace {

constexpr int32_t kFootstepDefaultMaterial = SoundFootsteps::EnumMaterial::eMaterial_Default;
// Below this scaled step no game time passed.
constexpr float kFootstepMinStep = 1e-6f;
// A walk animator fading its walk in counts steps only from this contribution on.
constexpr float kFootstepWalkContribution = 0.9f;
// How far inside the walk boxes the agent must stand for their material to count.
constexpr float kFootstepGroundRadius = 0.1f;

SoundFootsteps::EnumMaterial FootstepMaterialOf(int32_t value) {
    SoundFootsteps::EnumMaterial material;
    material.mVal = value;
    return material;
}

// Held in memory rather than streamed, its audio made now.
void FootstepPreloadSound(const Handle<SoundData>& handle) {
    SoundData* data = handle.GetObject();
    if (!data) return;
    data->SetStreamMode(false);
    data->CreateLibrarySound();
}

// Whether a sound instance (started or about to start) plays the sound of handle.
bool FootstepSoundInUse(const Handle<SoundData>& handle, SoundData& data) {
    for (Sound* s = Sound::GetList().GetHead(); s; s = Sound::List::Next(s))
        if (s->GetSetup().mhSoundData.GetHandleObjectInfo() == handle.GetHandleObjectInfo()) return true;
    return data.GetInstanceCount() > 0;
}

} // namespace

// ---- banks

void FootSteps::FootstepBank::SetMaterialFootsteps(const MaterialSounds& value) {
    mMaterialFootsteps = value;
    mNextMaterialSound.clear();
    for (const auto& entry : mMaterialFootsteps) mNextMaterialSound[entry.first] = 0;
}

void FootSteps::FootstepBank::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, FootstepBank, mSounds, 0);
    GE_META_MEMBER(d, FootstepBank, mMaterialFootsteps, 0);
}

void FootSteps::FootStepMonitor::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER_AS(d, FootStepMonitor, mpNode, Ptr<PtrBase>, 0);
    GE_META_MEMBER(d, FootStepMonitor, mMinHeight, 0);
    GE_META_MEMBER(d, FootStepMonitor, mMaxHeight, 0);
    GE_META_MEMBER(d, FootStepMonitor, mbDown, 0);
    GE_META_MEMBER(d, FootStepMonitor, mLastPos, 0);
}

void FootSteps::BuildMetaClass(MetaClassDescription& d) { GE_META_MEMBER_AS(d, FootSteps, mpAgent, Ptr<PtrBase>, 0); }

// ---- the module

void MakeFootStepsModuleDefaults(PropertySet& set) {
    using namespace FootStepsKey;
    set.SetKeyValue(kSoundFiles, FootSteps::SoundList(), true);
    set.SetKeyValue(kMaterialSoundFiles, FootSteps::MaterialSounds(), true);
    set.SetKeyValue(kVolumeAdjust, 0.5f, true);
    set.SetKeyValue(kMinHeight, 0.05f, true);
    set.SetKeyValue(kMaxHeight, 0.075f, true);
    set.SetKeyValue(kUseWalkAnimator, true, true);
    set.SetKeyValue(kPreload, false, true);
    set.SetKeyValue(kFootNodes, DCArray<String>(), true);
    set.SetKeyValue(kBus, Symbol(), true);
    set.SetKeyValue(kSelectedBank, Symbol(), true);
    set.SetKeyValue(kFootstepBanks, Map<Symbol, FootSteps::FootstepBank>(), true);
}

bool WriteFootStepsModuleDefaults(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    MakeFootStepsModuleDefaults(defaults);
    return MergeDefaultsIntoPropertyResource(location, kFootStepsModuleFile, defaults);
}

void RegisterFootStepsModule() {
    // Stored sets name these types: they must be known before such a set is read.
    GetMetaClassDescription<FootSteps::FootstepBank>();
    GetMetaClassDescription<FootSteps::SoundList>();
    GetMetaClassDescription<FootSteps::MaterialSounds>();
    GetMetaClassDescription<Map<Symbol, FootSteps::FootstepBank>>();
    GetMetaClassDescription<DCArray<String>>();
    SetModuleAttachHook(eAttach_FootSteps, &FootSteps::Attach);
    SetModuleDefaultsHook(kFootStepsModuleFile, &WriteFootStepsModuleDefaults);
}

// ---- binding and teardown

void FootSteps::Attach(Agent* agent, const Handle<PropertySet>& moduleFile) {
    if (!agent || !agent->mpNode || !AgentUsesModule(agent, moduleFile)) return;
    MetaClassDescription* desc = GetMetaClassDescription<FootSteps>();
    auto* footsteps = static_cast<FootSteps*>(desc->NewObject());
    if (!footsteps) return;
    if (!agent->mpNode->AddObjData(footsteps, Symbol())) {
        desc->DeleteObject(footsteps);
        return;
    }
    footsteps->SetAgent(agent);
}

FootSteps* FootSteps::Get(Agent* agent) {
    return agent && agent->mpNode ? agent->mpNode->GetObjData<FootSteps>(Symbol(), false) : nullptr;
}

FootSteps::~FootSteps() {
    if (Agent* agent = mpAgent.get())
        if (PropertySet* props = agent->mhAgentProps.GetObject()) props->RemoveAllCallbacks(this);
    mpAgent = nullptr;
    // A sound still playing (possibly another agent's step) keeps its audio until it ends.
    ForEachSound([](const Handle<SoundData>& handle) {
        if (!handle.IsLoaded()) return;
        SoundData* data = handle.GetObject();
        if (data && !FootstepSoundInUse(handle, *data)) data->ReleaseNow();
    });
    mMonitors.ClearElements();
}

void FootSteps::SetAgent(Agent* agent) {
    if (Agent* old = mpAgent.get())
        if (PropertySet* props = old->mhAgentProps.GetObject()) props->RemoveAllCallbacks(this);
    mpAgent = agent;
    if (!agent) return;
    PropertySet* props = agent->mhAgentProps.GetObject();
    if (!props) return;
    using namespace FootStepsKey;
    auto bind = [&](const Symbol& key, auto member) { props->AddKeyCallback(key, MakeMethodCallback(this, member)); };
    bind(kSoundFiles, &FootSteps::SetSoundFiles);
    bind(kMaterialSoundFiles, &FootSteps::SetMaterialSoundFiles);
    bind(kVolumeAdjust, &FootSteps::SetVolumeAdjust);
    bind(kMinHeight, &FootSteps::SetMinHeight);
    bind(kMaxHeight, &FootSteps::SetMaxHeight);
    bind(kUseWalkAnimator, &FootSteps::SetUseWalkAnimator);
    bind(kPreload, &FootSteps::SetPreload);
    bind(kFootNodes, &FootSteps::SetFootNodes);
    bind(kBus, &FootSteps::SetBus);
    bind(kSelectedBank, &FootSteps::SetSelectedBank);
    bind(kFootstepBanks, &FootSteps::SetFootstepBanks);
    props->CallAllKeyCallbacksForTarget(this);
}

// ---- key handlers

void FootSteps::SetSoundFiles(const SoundList& value) {
    mDefaultBank.mSounds = value;
    SetPreload(mbPreload);
}

void FootSteps::SetMaterialSoundFiles(const MaterialSounds& value) {
    mDefaultBank.SetMaterialFootsteps(value);
    SetPreload(mbPreload);
}

void FootSteps::SetMinHeight(float value) {
    mMinHeight = value;
    for (FootStepMonitor& m : mMonitors) m.mMinHeight = value;
}

void FootSteps::SetMaxHeight(float value) {
    mMaxHeight = value;
    for (FootStepMonitor& m : mMonitors) m.mMaxHeight = value;
}

void FootSteps::SetFootstepBanks(const Map<Symbol, FootstepBank>& value) {
    mBanks.clear();
    for (const auto& [name, source] : value) {
        FootstepBank& bank = mBanks[name];
        bank.mSounds = source.mSounds;
        bank.SetMaterialFootsteps(source.mMaterialFootsteps);
    }
    SetPreload(mbPreload);
}

void FootSteps::SetFootNodes(const DCArray<String>& names) {
    mMonitors.ClearElements();
    mFootNodeNames = names;
    Agent* agent = mpAgent.get();
    if (!agent || !agent->mpNode) return;
    for (const String& name : mFootNodeNames) {
        Node* node = agent->FindNode(Symbol(name.c_str()));
        if (!node) continue;
        FootStepMonitor monitor;
        monitor.mpNode = node;
        monitor.mMinHeight = mMinHeight;
        monitor.mMaxHeight = mMaxHeight;
        monitor.mbDown = true;
        monitor.mLastPos = agent->mpNode->GetWorldTransform().InverseTransformPoint(node->GetWorldTransform().mTrans);
        mMonitors.PushBack(monitor);
    }
}

template <class Fn> void FootSteps::ForEachSound(Fn fn) {
    auto bank = [&](FootstepBank& b) {
        for (const Handle<SoundData>& h : b.mSounds) fn(h);
        for (const auto& entry : b.mMaterialFootsteps)
            for (const Handle<SoundData>& h : entry.second) fn(h);
    };
    bank(mDefaultBank);
    for (auto& entry : mBanks) bank(entry.second);
}

void FootSteps::SetPreload(bool on) {
    mbPreload = on;
    if (on) ForEachSound(&FootstepPreloadSound);
}

// ---- per frame

bool FootSteps::CountsSteps() {
    Agent* agent = mpAgent.get();
    if (!agent || !agent->mpNode) return false;
    const float timeScale = agent->mpScene ? agent->mpScene->mTimeScale : 1.0f;
    if (!(GetScriptEngineHost().GetFrameTime() * timeScale >= kFootstepMinStep)) return false;
    if (!mbUseWalkAnimator) return true;
    // Without a walk animator steps always count; one is never made here.
    WalkAnimator* walker = agent->mpNode->GetObjData<WalkAnimator>(Symbol(), false);
    if (!walker) return true;
    PlaybackController* forward = walker->mpForwardController.get();
    return forward && forward->GetEffectiveContribution() >= kFootstepWalkContribution;
}

bool FootSteps::UpdateMonitor(FootStepMonitor& monitor) {
    Node* foot = monitor.mpNode.get();
    if (!foot) return false;
    monitor.mLastPos = mpAgent->mpNode->GetWorldTransform().InverseTransformPoint(foot->GetWorldTransform().mTrans);
    const float h = monitor.mLastPos.y;
    if (!monitor.mbDown) {
        if (h < monitor.mMinHeight) {
            monitor.mbDown = true;
            return true;
        }
    } else if (h > monitor.mMaxHeight) {
        monitor.mbDown = false;
    }
    return false;
}

void FootSteps::Update() {
    if (!CountsSteps()) return;
    bool stepped = false;
    for (FootStepMonitor& m : mMonitors) stepped |= UpdateMonitor(m);
    if (stepped) PlayFootstep();
}

void FootSteps::PlayFootstep() {
    Agent* agent = mpAgent.get();
    if (!agent) return;
    int32_t material = kFootstepDefaultMaterial;
    Scene* scene = agent->mpScene;
    if (WalkBoxes* boxes = scene ? scene->mhWalkBoxes.GetObject() : nullptr) {
        Vector3 nearest;
        if (WalkBoxGetNearestPoint(*boxes, agent->GetWorldPos(), kFootstepGroundRadius, nearest, false, -1.0f)) {
            const int32_t tri = WalkBoxFindTri(*boxes, nearest);
            if (tri >= 0 && tri < boxes->mTris.GetSize()) material = boxes->mTris[tri].mFootstepMaterial.mVal;
        }
    }
    PlayFootstepSound(mSelectedBank, material);
}

void FootSteps::PlayFootstepSound(Symbol bankName, int32_t material) {
    FootstepBank* bank = &mDefaultBank;
    if (bankName != Symbol()) {
        auto found = mBanks.find(bankName);
        if (found == mBanks.end()) return PlayFootstepSound(Symbol(), material);
        bank = &found->second;
    }
    SoundList* list = nullptr;
    int* next = nullptr;
    if (material == kFootstepDefaultMaterial) {
        if (bank->mSounds.IsEmpty()) return;
        list = &bank->mSounds;
        next = &bank->mNextSound;
    } else {
        const SoundFootsteps::EnumMaterial key = FootstepMaterialOf(material);
        auto sounds = bank->mMaterialFootsteps.find(key);
        auto turn = bank->mNextMaterialSound.find(key);
        if (sounds == bank->mMaterialFootsteps.end() || sounds->second.IsEmpty() || turn == bank->mNextMaterialSound.end())
            return PlayFootstepSound(mSelectedBank, kFootstepDefaultMaterial);
        list = &sounds->second;
        next = &turn->second;
    }
    // The first footstep loads all the module's sounds (the lists only load, never change).
    if (!mbPreload) SetPreload(true);

    Handle<SoundData> chosen;
    const int32_t size = list->GetSize();
    for (int32_t tries = 0; tries < size && chosen.IsEmpty(); ++tries) {
        if (*next >= size || *next < 0) *next = 0;
        const Handle<SoundData>& candidate = (*list)[*next];
        ++*next;
        if (candidate.GetObject()) chosen = candidate;
    }
    if (chosen.IsEmpty()) {
        if (material != kFootstepDefaultMaterial) PlayFootstepSound(mSelectedBank, kFootstepDefaultMaterial);
        return;
    }
    SoundPlayParams params;
    params.mContribution = mVolumeAdjust;
    params.mBus = mBus;
    params.mpScene = mpAgent ? mpAgent->mpScene : nullptr;
    // The controller is let go at once: the sound instance holds it to its end.
    Sound::Play(chosen, params);
}
