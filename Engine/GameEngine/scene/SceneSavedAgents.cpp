#include "scene/SceneSavedAgents.h"

#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"

void CollectSavedGameAgents(std::vector<SaveLoadAgent>& out) {
    for (Agent* agent = Agent::GetAllAgents().GetHead(); agent; agent = Agent::AllList::Next(agent)) {
        SaveLoadAgent& view = out.emplace_back();
        view.mName = agent->mNameSymbol;
        if (Scene* scene = agent->mpScene) {
            view.mbInScene = true;
            view.mbListedInScene = scene->FindAgentEntry(agent->mNameSymbol) != nullptr;
            view.mbSceneTransient = scene->IsTransient();
        }
        view.mpAgentProps = agent->mhAgentProps.GetObject();
        view.mpRuntimeProps = agent->mhRuntimeProps.GetObject();
        Node* root = agent->mpNode;
        if (!root) continue;
        view.mPosition = root->mLocalXform.mTrans;
        view.mQuaternion = root->mLocalXform.mRot;
        Node* parent = root->GetParent();
        if (!parent) continue;
        view.mbHasParent = true;
        view.mParentNode = parent->mName;
        if (Agent* owner = parent->mpAgent) {
            view.mParentAgent = owner->mNameSymbol;
            view.mbParentIsRoot = owner->mpNode == parent;
        }
    }
}

bool ApplySavedGameAgentInfo(const SaveGame::AgentInfo& info) {
    Agent* agent = Agent::FindByName(info.mAgentName);
    if (!agent) return false;
    Node* root = agent->mpNode;
    if (!root) return true;
    root->mLocalXform.mTrans = info.mPosition;
    root->mLocalXform.mRot = info.mQuaternion;
    root->InvalidateWorldTransform();
    if (!info.mbAttached) return true;
    Agent* target = Agent::FindByName(info.mAttachedToAgent);
    if (!target || target == agent) return true;
    Node* node = info.mAttachedToNode.IsEmpty() ? target->mpNode : target->FindNode(info.mAttachedToNode);
    if (node) root->AttachToParent(*node, false);
    return true;
}
