// The list of active scenes, and a scene's name, priority, time scale and referenced scenes.
#include <vector>

#include "resource/HandleObjectInfo.h"
#include "scene/Agent.h"
#include "scene/Scene.h"

namespace {

SceneHooks gHooks;

Scene::SceneList& ActiveScenes() {
    static Scene::SceneList sList;
    return sList;
}

bool EqualIgnoringAsciiCase(const String& a, const String& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Inserts scene before the first scene of greater priority, else at the tail.
void InsertByPriority(Scene* scene) {
    Scene* before = ActiveScenes().GetHead();
    while (before && before->mRenderPriority <= scene->mRenderPriority) before = Scene::SceneList::Next(before);
    ActiveScenes().InsertBefore(before, scene);
}

// Appends to held one lock per entry of every scene referenced from scene, depth first; a
// scene already in seen is locked for its entry but not walked again.
void SceneHoldReferenceLocks(Scene* scene, std::vector<HandleLock<Scene>>& held, std::vector<Scene*>& seen) {
    seen.push_back(scene);
    for (HandleLock<Scene>& entry : scene->mReferencedScenes) {
        Scene* referenced = entry.GetObject();
        if (!referenced) continue;
        held.push_back(entry);
        bool met = false;
        for (Scene* s : seen) met |= s == referenced;
        if (!met) SceneHoldReferenceLocks(referenced, held, seen);
    }
}

} // namespace

void SetSceneHooks(const SceneHooks* hooks) { gHooks = hooks ? *hooks : SceneHooks(); }

const SceneHooks& GetSceneHooks() { return gHooks; }

const Scene::SceneList& Scene::GetSceneList() { return ActiveScenes(); }

bool Scene::EnterSceneList() {
    if (ActiveScenes().IsLinked(this)) return false;
    InsertByPriority(this);
    mbActive = true;
    return true;
}

void Scene::LeaveSceneList() {
    ActiveScenes().Remove(this);
    mbActive = false;
}

Scene* Scene::GetFirstVisible() {
    for (Scene* s = ActiveScenes().GetHead(); s; s = SceneList::Next(s))
        if (!s->mbHidden) return s;
    return nullptr;
}

Scene* Scene::FindByName(Symbol name) {
    for (Scene* s = ActiveScenes().GetHead(); s; s = SceneList::Next(s))
        if (Symbol(s->mName) == name) return s;
    return nullptr;
}

bool Scene::IsNameActive(const String& name) {
    for (Scene* s = ActiveScenes().GetHead(); s; s = SceneList::Next(s))
        if (EqualIgnoringAsciiCase(s->mName, name)) return true;
    return false;
}

String Scene::GetFrontSceneName() {
    // The head names the front even when hidden, as long as something is shown.
    return GetFirstVisible() ? ActiveScenes().GetHead()->mName : String();
}

void Scene::SetName(const String& name) {
    RenameAgentInfo(Symbol(mName), name);
    mName = name;
}

void Scene::SetRenderPriority(int32_t priority) {
    mRenderPriority = priority;
    if (!mbActive || !ActiveScenes().IsLinked(this)) return;
    ActiveScenes().Remove(this);
    InsertByPriority(this);
}

void Scene::SetTimeScale(float scale) {
    if (scale == mTimeScale) return;
    mTimeScale = scale;
    if (gHooks.markControllersTimeScaled) gHooks.markControllersTimeScaled(this);
}

bool Scene::AddReferencedScene(const Handle<Scene>& scene) {
    Scene* target = scene.GetObject();
    if (!target) return false;
    for (const HandleLock<Scene>& entry : mReferencedScenes)
        if (entry.IsSameObject(scene)) return true;
    if (target->ReachesScene(this)) return false;
    HandleLock<Scene>* added = mReferencedScenes.EmplaceBack();
    if (!added) return false;
    *added = scene;
    if (mbActive) {
        mHeldReferenceLocks.push_back(*added);
        std::vector<Scene*> seen{this};
        SceneHoldReferenceLocks(target, mHeldReferenceLocks, seen);
    }
    AddReferencedSceneAgents();
    return true;
}

bool Scene::ReachesScene(const Scene* scene) const {
    std::vector<const Scene*> seen{this};
    for (size_t i = 0; i < seen.size(); ++i) {
        if (seen[i] == scene) return true;
        for (const HandleLock<Scene>& entry : seen[i]->mReferencedScenes) {
            const Scene* next = entry.GetObject();
            bool met = !next;
            for (const Scene* s : seen) met |= s == next;
            if (!met) seen.push_back(next);
        }
    }
    return false;
}

void Scene::LockReferencedScenes() {
    std::vector<Scene*> seen;
    SceneHoldReferenceLocks(this, mHeldReferenceLocks, seen);
}

void Scene::UnlockReferencedScenes() {
    // Given back outside the member: a released lock may free scenes that reach back here.
    std::vector<HandleLock<Scene>> released;
    released.swap(mHeldReferenceLocks);
}
