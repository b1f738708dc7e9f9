#include "chore/ChoreInst.h"

#include "anim/AnimationManager.h"
#include "anim/NavCam.h"
#include "chore/Chore.h"
#include "chore/ChoreAgentInst.h"
#include "meta/Meta.h"
#include "meta/MethodOptimizedImpl.h"
#include "scene/Agent.h"
#include "renderdevice/CameraHost.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace {
using ChoreInstCallback = MethodOptimizedImpl<ChoreInst, void (*)(PlaybackController*)>;
} // namespace

ChoreInst::List& ChoreInst::GetList() {
    static List sList;
    return sList;
}

ChoreInst::ChoreInst() {
    GetList().PushBack(this);
    mbListed = true;
}

ChoreInst::~ChoreInst() {
    if (Ptr<PlaybackController> controller = mpController) {
        controller->Kill();
        controller = nullptr;
        PlaybackController::CollectReleased();
    }
    while (!mAgentInsts.empty()) {
        ChoreAgentInst* inst = mAgentInsts.front();
        mAgentInsts.erase(mAgentInsts.begin());
        ::GetMetaClassDescription<ChoreAgentInst>()->DeleteObject(inst);
    }
    mAgentNameRemap.clear();
    LeaveList();
    if (PlaybackController* controller = mpController.get())
        controller->GetCompletionCallbacks().Remove(ChoreInstCallback(this, &ChoreInst::OnControllerComplete));
    mpController = nullptr;
    mhChore.Clear();
}

void ChoreInst::LeaveList() {
    if (!mbListed) return;
    GetList().Remove(this);
    mbListed = false;
}

void ChoreInst::SetChore(HandleObjectInfo* chore) { mhChore = HandleBase(chore); }

Chore* ChoreInst::GetChore() const { return mhChore.GetObject(); }

void ChoreInst::SetController(PlaybackController* controller) {
    if (PlaybackController* old = mpController.get())
        old->GetCompletionCallbacks().Remove(ChoreInstCallback(this, &ChoreInst::OnControllerComplete));
    mpController = controller;
    if (controller) controller->GetCompletionCallbacks().Add(new ChoreInstCallback(this, &ChoreInst::OnControllerComplete));
}

void ChoreInst::BindAgents(const Map<String, String>* remap, bool bindMissing) {
    Chore* chore = GetChore();
    if (!chore) return;
    for (int32_t i = 0; i < chore->GetNumAgents(); ++i) {
        ChoreAgent* choreAgent = chore->GetAgent(i);
        String name = choreAgent->mAgentName;
        if (remap) {
            auto it = remap->find(name);
            if (it != remap->end()) name = it->second;
        }
        if (name.empty() || name == "__skip") continue;
        Agent* agent = Agent::FindByName(Symbol(name));
        if (name.find(".scene") != String::npos && (!agent || agent->mbReferenced)) {
            if (Scene* scene = Scene::GetFirstVisible()) agent = scene->GetSceneAgent();
        }
        if (!agent && !bindMissing && !choreAgent->mFlags.Test(ChoreAgent::eChoreAgent)) continue;
        ChoreAgentInst* existing = nullptr;
        for (ChoreAgentInst* inst : mAgentInsts)
            if (inst->GetChoreAgent() == choreAgent) existing = inst;
        if (existing) {
            chore->CreateResourceControllers(existing, choreAgent, mpController.get(), mDialogInstance);
            continue;
        }
        ChoreAgentInst* inst = AddAgentInst(choreAgent, agent);
        if (!inst || !agent || !agent->mpNode) continue;
        if (AnimationManager* manager = agent->mpNode->GetObjData<AnimationManager>(Symbol(), true)) {
            manager->mpAgent = agent;
            manager->ApplyAnimation(mpController.get(), &inst->GetAnimation(), AnimationManager::kAllTargets);
        }
    }
}

ChoreAgentInst* ChoreInst::AddAgentInst(ChoreAgent* choreAgent, Agent* agent) {
    Chore* chore = GetChore();
    if (!chore || !choreAgent) return nullptr;
    if (agent) mAgentNameRemap[choreAgent->mAgentName] = agent->mName;
    ChoreAgentInst* inst = chore->CreateAgentInst(choreAgent, agent, mpController.get(), mDialogInstance);
    if (!inst) return nullptr;
    inst->SetChoreInst(this);
    mAgentInsts.push_back(inst);
    if (agent && agent->mpNode) {
        float priority = 0.0f;
        for (const ObjOwner::ObjData* data = agent->mpNode->GetOldestObjData(); data; data = data->mpNewer)
            Meta::PerformOperation(data->mpObject, data->mpType, nullptr, MetaOperation_PreloadDependantResources,
                                   &priority);
    }
    inst->SetController(mpController.get());
    return inst;
}

ChoreAgentInst* ChoreInst::FindAgentInst(Agent* agent) const {
    for (ChoreAgentInst* inst : mAgentInsts)
        if (inst->GetAgent() == agent) return inst;
    return nullptr;
}

ChoreAgentInst* ChoreInst::FindAgentInstByName(const String& name) const {
    for (ChoreAgentInst* inst : mAgentInsts) {
        Agent* agent = inst->GetAgent();
        if (agent && static_cast<const std::string&>(agent->mName) == static_cast<const std::string&>(name))
            return inst;
    }
    return nullptr;
}

String ChoreInst::GetRemappedAgentName(const String& name) const {
    auto it = mAgentNameRemap.find(name);
    return it != mAgentNameRemap.end() ? it->second : name;
}

void ChoreInst::OnControllerComplete(PlaybackController* controller) {
    if (controller)
        controller->GetCompletionCallbacks().Remove(ChoreInstCallback(this, &ChoreInst::OnControllerComplete));
    mpController = nullptr;
    if (Chore* chore = GetChore()) {
        CameraHostRaiseRenderDelay(chore->mRenderDelay);
        if (chore->mFlags.Test(Chore::eResetNavCamsOnExit)) {
            NavCam::ResetAll();
            CameraHostRaiseRenderDelay(1);
        }
    }
    LeaveList();
}

void ChoreInst::UpdateAll() {
    for (ChoreInst* inst = GetList().GetHead(); inst;) {
        ChoreInst* next = List::Next(inst);
        PlaybackController* controller = inst->mpController.get();
        if (controller && controller->HasFlags(PlaybackController::eActive))
            for (ChoreAgentInst* agentInst : inst->mAgentInsts) agentInst->Update();
        inst = next;
    }
}
