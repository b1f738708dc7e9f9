#include "chore/LipSync2.h"

#include <cmath>
#include <map>

#include "anim/KeyframedValue.h"
#include "anim/PhonemeKey.h"
#include "anim/PlaybackController.h"
#include "chore/Chore.h"
#include "chore/ChoreInst.h"
#include "core/EngineConsole.h"
#include "core/EventFrame.h"
#include "core/NumberText.h"
#include "meta/Meta.h"
#include "meta/MethodOptimizedImpl.h"
#include "meta/PtrBase.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertyResourceFile.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"
#include "script/ScriptEngineHost.h"

namespace {

using LipSync2LineCallback = MethodOptimizedImpl<LipSync2::PhonemeAnimationData, void (*)(PlaybackController*)>;

const Symbol kLipSync2PhonemeTable("Phoneme Table");

// Closes the event-log frame it opened on every way out.
struct LipSync2EventScope {
    LipSync2EventScope() { EventFrame::Begin(__FILE__, __LINE__); }
    ~LipSync2EventScope() { EventFrame::End(); }
    LipSync2EventScope(const LipSync2EventScope&) = delete;
    LipSync2EventScope& operator=(const LipSync2EventScope&) = delete;
};

// Whether a key's block can be laid out: every time finite and, for a block cut at the line's
// end, a positive length to divide by (else its samples would not be numbers).
bool LipSync2KeyFits(float t, const PhonemeKey& key, float d, float lineLength) {
    if (!std::isfinite(t) || !std::isfinite(key.mFadeInTime) || !std::isfinite(key.mHoldTime) ||
        !std::isfinite(key.mFadeOutTime) || !std::isfinite(d))
        return false;
    return !(t + d > lineLength) || d > 0.0f;
}

} // namespace

// ---- the chore builder

Handle<Chore> LipSync2::PhonemeAnimationData::BuildPhonemeChore(const Handle<PhonemeTable>& hTable,
                                                                 Map<String, String>& remap) {
    PhonemeTable* table = hTable.GetObject();
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    if (!table || !cache) return Handle<Chore>();
    // The two names' CRCs with nothing between them: one chore per (animation, table).
    const String name = UInt64ToString(mhAnimation.GetObjectName().GetCRC()) +
                        UInt64ToString(hTable.GetObjectName().GetCRC()) + ".chore";
    const ResourceAddress address(name, kAddressCache);
    if (HandleObjectInfo* record = cache->FindRecord(address); record != cache->GetEmptyRecord())
        return Handle<Chore>(record);

    Animation* animation = mhAnimation.GetObject();
    if (!animation) return Handle<Chore>();
    Ptr<AnimationValueInterfaceBase> track =
        animation->FindValue(Symbol("Phoneme"), ::GetMetaClassDescription<PhonemeKey>());
    const int count = track ? track->GetSampleData(nullptr, nullptr, nullptr) : 0;
    if (count <= 0) return Handle<Chore>();

    if (Meta::PerformOperation(table, ::GetMetaClassDescription<PhonemeTable>(), nullptr,
                               MetaOperation_LoadDependantResources, nullptr) == eMetaOp_Fail)
        ConsolePrintf("\"%s\": Failed to load all dependant resources.\n", hTable.GetObjectName().DisplayText().c_str());

    std::vector<float> times(static_cast<size_t>(count));
    std::vector<PhonemeKey> keys(static_cast<size_t>(count));
    track->GetSampleData(times.data(), nullptr, keys.data());

    auto* chore = static_cast<Chore*>(::GetMetaClassDescription<Chore>()->NewObject());
    if (!chore) return Handle<Chore>();
    chore->mName = name;
    const float lineLength = mpController ? mpController->GetLength() : 0.0f;
    const String speaker = mpAgent ? mpAgent->mName : String();
    const Symbol defaultPhoneme("Default");
    float lastHoldEnd = 0.0f;
    int32_t priority = 1;
    float latestKeyTime = 0.0f;
    std::map<String, ChoreAgent*> agents;
    int32_t knownAgents = 0;

    for (int i = 0; i < count; ++i) {
        const float t = times[static_cast<size_t>(i)];
        const PhonemeKey& key = keys[static_cast<size_t>(i)];
        if (key.mPhoneme == defaultPhoneme) continue;
        PhonemeTable::PhonemeEntry& entry = table->mAnimations[key.mPhoneme];
        const float d = entry.mTimeScalar * key.mHoldTime + key.mFadeInTime + key.mFadeOutTime;
        if (!LipSync2KeyFits(t, key, d, lineLength)) {
            if (!std::isfinite(t) || !std::isfinite(d))
                ConsolePrintf("Phoneme chore of line %s with table %s: key %s has a time that is not a finite "
                              "number; it adds no block\n",
                              mhAnimation.GetObjectName().DisplayText().c_str(),
                              hTable.GetObjectName().DisplayText().c_str(), key.mPhoneme.DisplayText().c_str());
            continue;
        }
        if (t > latestKeyTime) {
            ++priority;
            latestKeyTime = t;
        }
        const int32_t index = chore->AddResource(entry.mAnimation.GetName(), entry.mAnimation.GetHeldType(),
                                                 Chore::eAddAgentsOfNested | Chore::eNestedToItsAgents);
        if (index < 0) continue;
        if (chore->GetNumAgents() != knownAgents) {
            for (int32_t a = 0; a < chore->GetNumAgents(); ++a) {
                ChoreAgent* agent = chore->GetAgent(a);
                agents.emplace(agent->GetAgentName(), agent);
            }
            knownAgents = chore->GetNumAgents();
        }
        if (Chore* nested = static_cast<Chore*>(entry.mAnimation.mhChore.GetObject())) {
            for (int32_t a = 0; a < nested->GetNumAgents(); ++a) {
                const String& agentName = nested->GetAgent(a)->GetAgentName();
                auto found = agents.find(agentName);
                if (found == agents.end()) {
                    ChoreAgent* added = chore->GetAgent(chore->AddAgent(agentName));
                    if (!added) continue;
                    found = agents.emplace(agentName, added).first;
                }
                found->second->AddResource(index);
            }
        } else {
            auto found = agents.find(speaker);
            if (found == agents.end()) {
                ChoreAgent* added = chore->GetAgent(chore->AddAgent("default"));
                if (added) {
                    found = agents.emplace(speaker, added).first;
                    remap["default"] = speaker;
                }
            }
            if (found != agents.end()) found->second->AddResource(index);
        }
        ChoreResource* resource = chore->GetResource(index);
        resource->mPriority = priority;
        // A block that would pass the line's end is squeezed to end with it.
        const float s = t + d > lineLength ? (lineLength - t) / d : 1.0f;
        if (KeyframedValue<float>* contribution = resource->GetControlKeyframedValue<float>(Symbol("contribution"))) {
            float w = entry.mContributionScalar * key.mTargetContribution * table->mContributionScaler;
            if (!std::isfinite(w)) {
                // NaN samples would poison every value the chore drives; the block plays silent.
                ConsolePrintf("Phoneme chore of line %s with table %s: key %s at %g s has a weight that is not a "
                              "finite number; using 0\n",
                              mhAnimation.GetObjectName().DisplayText().c_str(),
                              hTable.GetObjectName().DisplayText().c_str(), key.mPhoneme.DisplayText().c_str(),
                              double(t));
                w = 0.0f;
            }
            if (w > 1.0f) w = 1.0f;
            const float t1 = t + key.mFadeInTime * s;
            const float t2 = t1 + key.mHoldTime * s;
            contribution->AddSample(t, 0.0f, eTangentFlat);
            contribution->AddSample(t1, w, eTangentSmooth);
            contribution->AddSample(t2, w, eTangentSmooth);
            contribution->AddSample(t2 + key.mFadeOutTime * s, 0.0f, eTangentFlat);
            lastHoldEnd = t2;
        }
    }
    chore->SetLength(lineLength);

    // The table's "Default" entry under every block, for every agent.
    PhonemeTable::PhonemeEntry& base = table->mAnimations[defaultPhoneme];
    const int32_t baseIndex = chore->AddResource(base.mAnimation.GetName(), base.mAnimation.GetHeldType(), 0);
    if (baseIndex >= 0) {
        ChoreResource* resource = chore->GetResource(baseIndex);
        resource->mPriority = 0;
        if (KeyframedValue<float>* contribution = resource->GetControlKeyframedValue<float>(Symbol("contribution"))) {
            contribution->AddSample(0.0f, 0.0f, eTangentFlat);
            contribution->AddSample(0.25f, 1.0f, eTangentFlat);
            contribution->AddSample(lastHoldEnd - 0.25f, 1.0f, eTangentFlat);
            contribution->AddSample(lastHoldEnd, 0.0f, eTangentFlat);
        }
        for (auto& [agentName, agent] : agents) agent->AddResource(baseIndex);
    }

    Ptr<HandleObjectInfo> record = cache->CreateHandleObjectInfo(address, chore, ::GetMetaClassDescription<Chore>());
    if (!record || record.get() == cache->GetEmptyRecord()) {
        ::GetMetaClassDescription<Chore>()->DeleteObject(chore);
        return Handle<Chore>();
    }
    return Handle<Chore>(record.get());
}

// ---- line records

void LipSync2::PhonemeAnimationData::Begin(Agent* agent, PlaybackController* line, const Handle<Animation>& animation) {
    if (mpController.get() != line) {
        if (mpController) mpController->GetCompletionCallbacks().Remove(LipSync2LineCallback(this, &PhonemeAnimationData::End));
        mpController = line;
        if (line) line->GetCompletionCallbacks().Add(new LipSync2LineCallback(this, &PhonemeAnimationData::End));
    }
    if (!mpAgent) {
        mpAgent = agent;
        mhAnimation = animation;
    }
}

void LipSync2::PhonemeAnimationData::SwitchTable(const Handle<PhonemeTable>& from, const Handle<PhonemeTable>& to) {
    if (!mpController) return;
    // Fades work on the controller's own contribution, so a line played below full weight
    // keeps its own weight through a switch.
    auto old = mTableControllers.find(from);
    if (old != mTableControllers.end() && old->second)
        old->second->FadeTo(kTableFadeTime, old->second->GetContribution(), 0.0f, true, PlaybackController::eFadeSmooth);
    if (mTableControllers.find(to) == mTableControllers.end()) PlayTable(to);
    auto now = mTableControllers.find(to);
    if (now != mTableControllers.end() && now->second)
        now->second->FadeTo(kTableFadeTime, now->second->GetContribution(), 1.0f, true, PlaybackController::eFadeSmooth);
}

PlaybackController* LipSync2::PhonemeAnimationData::PlayTable(const Handle<PhonemeTable>& table) {
    LipSync2EventScope scope;
    if (!table.GetObject() || !mpController) return nullptr;
    Map<String, String> remap;
    Handle<Chore> hChore = BuildPhonemeChore(table, remap);
    Chore* chore = hChore.GetObject();
    if (!chore) return nullptr;
    if (remap.empty() && mpAgent) remap["default"] = mpAgent->mName;
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetParent(mpController.get());
    controller->SetTimeFromParent();
    if (!chore->CreateInstance(kChorePriority, &remap, controller.get(), false)) {
        controller->DetachFromParent(mpController.get());
        return nullptr;
    }
    mTableControllers[table] = controller;
    return controller.get();
}

void LipSync2::PhonemeAnimationData::End(PlaybackController*) {
    // Taken out first: deleting an instance ends its controller, whose callbacks may reach
    // this record again.
    TableControllers tables;
    tables.swap(mTableControllers);
    for (auto& [table, controller] : tables)
        if (controller) controller->RemoveObjData<ChoreInst>(Symbol());
    tables.clear();
    if (Ptr<PlaybackController> line = std::move(mpController))
        line->GetCompletionCallbacks().Remove(LipSync2LineCallback(this, &PhonemeAnimationData::End));
}

void LipSync2::PhonemeAnimationData::UpdateFades() {
    const float step = GetScriptEngineHost().GetFrameTime();
    for (auto& [table, controller] : mTableControllers)
        if (controller && controller->HasFlags(PlaybackController::eFadeActive))
            controller->UpdateFade(controller->GetEffectiveTime(), step);
}

// ---- the module

LipSync2::LipSync2(const LipSync2& other)
    : Periodic(other), mpAgent(other.mpAgent), mhPhonemeTable(other.mhPhonemeTable), mLines(other.mLines) {}

LipSync2::~LipSync2() {
    DetachAgent();
    for (auto& [line, record] : mLines) record.End(nullptr);
    mLines.clear();
}

bool LipSync2::RegisterProjectProperties(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet set;
    set.SetKeyValue(Symbol("Enable LipSync 2.0"), true, true);
    return MergeDefaultsIntoPropertyResource(location, kProjectPropsName, set);
}

bool LipSync2::IsEnabled() { return IsLipSync2Enabled(); }

void LipSync2::AttachToAgent(Agent* agent, const Handle<PropertySet>& moduleFile) {
    if (!agent || !agent->mpNode || !AgentUsesModule(agent, moduleFile)) return;
    auto* module = static_cast<LipSync2*>(MetaLifecycle::New<LipSync2>());
    if (!module) return;
    module->SetAgent(agent);
    agent->mpNode->AddObjData<LipSync2>(module, Symbol());
}

LipSync2* LipSync2::Get(Agent* agent) {
    if (!agent || !agent->mpNode) return nullptr;
    return agent->mpNode->GetObjData<LipSync2>(Symbol(), false);
}

void LipSync2::SetAgent(Agent* agent) {
    DetachAgent();
    mpAgent = agent;
    PropertySet* props = ModuleAgentProperties(agent);
    if (!props) return;
    mbCallbacksBound = true;
    props->AddKeyCallback(kLipSync2PhonemeTable, MakeMethodCallback(this, &LipSync2::OnPhonemeTableChanged));
    props->CallAllKeyCallbacksForTarget(this);
}

void LipSync2::DetachAgent() {
    if (mpAgent && mbCallbacksBound)
        if (PropertySet* props = ModuleAgentProperties(mpAgent.get())) props->RemoveAllCallbacks(this);
    mbCallbacksBound = false;
    mpAgent = nullptr;
}

void LipSync2::OnPhonemeTableChanged(const Handle<PhonemeTable>& table) {
    if (table.IsEmpty() || !table.GetObject()) return;
    if (table.IsSameObject(mhPhonemeTable)) return;
    const Handle<PhonemeTable> old = mhPhonemeTable;
    for (auto& [line, record] : mLines) record.SwitchTable(old, table);
    mhPhonemeTable = table;
}

void LipSync2::PlayLine(const Handle<Animation>& animation, PlaybackController* line) {
    if (animation.IsEmpty() || !animation.GetObject() || !line) return;
    auto it = mLines.find(line);
    // A record whose line ended belongs to a controller that is gone: this one only has
    // its address.
    if (it != mLines.end() && !it->second.mpController) {
        mLines.erase(it);
        it = mLines.end();
    }
    if (it == mLines.end()) it = mLines.emplace(line, PhonemeAnimationData()).first;
    PhonemeAnimationData& record = it->second;
    record.Begin(mpAgent.get(), line, animation);
    record.SwitchTable(Handle<PhonemeTable>(), mhPhonemeTable);
}

void LipSync2::Update() {
    for (auto it = mLines.begin(); it != mLines.end();) {
        auto next = std::next(it);
        if (it->second.mpController) it->second.UpdateFades();
        else mLines.erase(it);
        it = next;
    }
}

void LipSync2::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER_AS(d, LipSync2, mpAgent, Ptr<PtrBase>, 0);
    GE_META_MEMBER(d, LipSync2, mhPhonemeTable, 0);
}

void InstallLipSync2Module() {
    SetModuleAttachHook(eAttach_LipSync2, &LipSync2::AttachToAgent);
    SetModuleDefaultsHook(LipSync2::kProjectPropsName, &LipSync2::RegisterProjectProperties);
}
