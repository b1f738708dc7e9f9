// The list of active scenes: priority order, lookups, names, time scale and referenced
// scenes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/Agent.h"
#include "scene/support/AgentWorld.h"

namespace {

using scenetest::AgentWorld;

class SceneListTest : public AgentWorld {
protected:
    void TearDown() override {
        SetSceneHooks(nullptr);
        AgentWorld::TearDown();
    }
    static std::string Order() {
        std::string out;
        for (Scene* s = Scene::GetSceneList().GetHead(); s; s = Scene::SceneList::Next(s))
            out += (out.empty() ? "" : " ") + std::string(s->mName.c_str());
        return out;
    }
};

TEST_F(SceneListTest, PriorityOrderAndLookups) {
    struct Step {
        const char* what;
        const char* scene;
        int priority;
        bool enter;
        const char* order;
    } steps[] = {
        {"equal priorities keep entry order", "a", 0, true, "a"},
        {"", "b", 0, true, "a b"},
        {"a lower priority goes first", "c", -1, true, "c a b"},
        {"raising to an equal priority goes after", "c", 0, false, "a b c"},
        {"a higher priority goes last", "a", 5, false, "b c a"},
        {"an inactive scene only stores it", "d", -9, false, "b c a"},
        {"and enters by it", "d", -9, true, "d b c a"},
    };
    for (const char* n : {"a", "b", "c", "d"}) MakeScene(n, false);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        Scene* scene = Scene::FindByName(Symbol(s.scene));
        if (!scene)
            for (Handle<Scene>& h : mScenes)
                if (h->mName == s.scene) scene = h.GetObject();
        ASSERT_TRUE(scene);
        scene->SetRenderPriority(s.priority);
        if (s.enter) {
            EXPECT_TRUE(scene->EnterSceneList());
        }
        EXPECT_EQ(Order(), s.order);
        EXPECT_EQ(scene->GetRenderPriority(), s.priority);
    }
    EXPECT_EQ(Scene::GetSceneList().GetCount(), 4);

    // Names: case-blind matching; the front name needs something visible.
    EXPECT_TRUE(Scene::IsNameActive("B"));
    EXPECT_FALSE(Scene::IsNameActive("e"));
    EXPECT_EQ(Scene::FindByName(Symbol("C"))->mName, "c");
    Scene* head = Scene::GetSceneList().GetHead();
    head->SetHidden(true);
    EXPECT_EQ(Scene::GetFrontSceneName(), "d"); // the hidden head, since b is shown
    EXPECT_EQ(Scene::GetFirstVisible()->mName, "b");
    for (Scene* s = head; s; s = Scene::SceneList::Next(s)) s->SetHidden(true);
    EXPECT_EQ(Scene::GetFrontSceneName(), "");
    EXPECT_EQ(Scene::GetFirstVisible(), nullptr);
}

std::vector<Scene*> gMarked;
void Mark(Scene* scene) { gMarked.push_back(scene); }

TEST_F(SceneListTest, TimeScaleAndRename) {
    Scene* room = MakeScene("room.scene");
    SceneHooks hooks;
    hooks.markControllersTimeScaled = &Mark;
    SetSceneHooks(&hooks);
    gMarked.clear();
    room->SetTimeScale(1.0f); // the current value
    EXPECT_TRUE(gMarked.empty());
    room->SetTimeScale(0.5f);
    EXPECT_EQ(gMarked, std::vector<Scene*>{room});
    EXPECT_EQ(room->mTimeScale, 0.5f);

    // Renaming the scene renames its own record and agent.
    Agent* own = room->CreateAgent("room.scene", Handle<PropertySet>(), Vector3(), Quaternion(), false);
    room->SetName("den.scene");
    EXPECT_EQ(room->GetName(), "den.scene");
    EXPECT_EQ(room->FindAgentEntry(Symbol("room.scene")), nullptr);
    ASSERT_TRUE(room->FindAgentEntry(Symbol("den.scene")));
    EXPECT_EQ(own->mName, "den.scene");
    EXPECT_EQ(room->GetSceneAgent(), own);
}

TEST_F(SceneListTest, ReferencedScenesAreLockedOnceAndLoopsEnd) {
    Scene* base = MakeScene("base.scene", false);
    Scene* room = MakeScene("room.scene", false);
    Handle<Scene> baseHandle;
    base->GetHandle(baseHandle);
    HandleObjectInfo* record = baseHandle.GetHandleObjectInfo();
    EXPECT_TRUE(room->AddReferencedScene(baseHandle));
    EXPECT_TRUE(room->AddReferencedScene(baseHandle)); // one entry
    EXPECT_EQ(room->mReferencedScenes.GetSize(), 1);
    EXPECT_EQ(record->GetLockCount(), 1);
    room->EnterSceneList();
    room->LockReferencedScenes();
    EXPECT_EQ(record->GetLockCount(), 2); // while active
    room->UnlockReferencedScenes();
    EXPECT_EQ(record->GetLockCount(), 1);

    // A loop is refused: onto itself, or onto a scene that already reaches it.
    Handle<Scene> roomHandle;
    room->GetHandle(roomHandle);
    HandleObjectInfo* roomRecord = roomHandle.GetHandleObjectInfo();
    const int roomLocks = roomRecord->GetLockCount();
    EXPECT_FALSE(room->AddReferencedScene(roomHandle));
    EXPECT_FALSE(base->AddReferencedScene(roomHandle));
    EXPECT_EQ(room->mReferencedScenes.GetSize(), 1);
    EXPECT_EQ(base->mReferencedScenes.GetSize(), 0);
    EXPECT_EQ(roomRecord->GetLockCount(), roomLocks);

    // A stored file may still hold a loop: every walk visits each scene once and ends, and
    // the unlock gives back what the lock took even when the references changed between.
    *base->mReferencedScenes.EmplaceBack() = roomHandle;
    room->LockReferencedScenes();
    EXPECT_EQ(record->GetLockCount(), 2);
    EXPECT_EQ(roomRecord->GetLockCount(), roomLocks + 2); // the entry and the walk
    base->mReferencedScenes.ClearElements();
    room->UnlockReferencedScenes();
    EXPECT_EQ(record->GetLockCount(), 1);
    EXPECT_EQ(roomRecord->GetLockCount(), roomLocks);
}

TEST_F(SceneListTest, ReferenceLocksBalanceAfterRemoveAll) {
    // top -> mid -> deep opened; then, while top is active, top takes side (-> deep) and mid
    // takes late: closing every scene leaves only the entries' own locks.
    const char* names[] = {"top.scene", "mid.scene", "deep.scene", "side.scene", "late.scene"};
    std::vector<Scene*> scenes;
    std::vector<Handle<Scene>> handles;
    for (const char* n : names) {
        scenes.push_back(MakeScene(n, false));
        handles.emplace_back();
        scenes.back()->GetHandle(handles.back());
    }
    auto locks = [&]() {
        std::vector<int> out;
        for (Handle<Scene>& h : handles) out.push_back(h.GetHandleObjectInfo()->GetLockCount());
        return out;
    };
    const std::vector<int> before = locks();
    ASSERT_TRUE(scenes[1]->AddReferencedScene(handles[2]));
    ASSERT_TRUE(scenes[0]->AddReferencedScene(handles[1]));
    ASSERT_TRUE(scenes[3]->AddReferencedScene(handles[2]));
    scenes[0]->Activate();
    ASSERT_TRUE(scenes[0]->AddReferencedScene(handles[3]));
    ASSERT_TRUE(scenes[1]->AddReferencedScene(handles[4]));
    EXPECT_FALSE(scenes[2]->AddReferencedScene(handles[0])); // deep -> top would loop
    Scene::RemoveAll();
    EXPECT_EQ(Scene::GetSceneList().GetCount(), 0);
    // Entries: mid 1 (top), deep 2 (mid, side), side 1 (top), late 1 (mid).
    const std::vector<int> entryLocks = {0, 1, 2, 1, 1};
    const std::vector<int> now = locks();
    for (size_t i = 0; i < now.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(now[i], before[i] + entryLocks[i]);
    }
}

} // namespace
