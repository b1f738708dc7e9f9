// Selection hit testing: the segment-box entry test, and picking through each scene's
// active camera (a 1280 x 720 render area; the cameras stand at the origin looking along
// +z, so the centre of the screen looks straight down +z).
#include <gtest/gtest.h>

#include <vector>

#include "scene/support/SelectionWorld.h"

namespace {

using scenetest::SelectionWorld;

TEST(SegmentBoxEntry, EntersAtTheFirstFaceCrossed) {
    const BoundingBox box(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    struct Case {
        const char* what;
        Vector3 p0, p1;
        bool hit;
        float t;
    } cases[] = {
        {"start inside", {0, 0, 0}, {5, 0, 0}, true, 0.0f},
        {"start on a face", {1, 0.5f, 0}, {5, 0, 0}, true, 0.0f},
        {"far end inside", {-5, 0, 0}, {0, 0, 0}, true, 1.0f},
        {"far end on a face", {-5, 0, 0}, {-1, 0, 0}, true, 1.0f},
        {"both beyond x max", {2, -5, 0}, {2, 5, 0}, false, 0.0f},
        {"both beyond z min", {0, 0, -2}, {3, 3, -9}, false, 0.0f},
        {"through x min", {-3, 0, 0}, {3, 0, 0}, true, 1.0f / 3.0f},
        {"through z min", {0, 0, -5}, {0, 0, 5}, true, 0.4f},
        {"from x max", {3, 0, 0}, {-3, 0, 0}, true, 1.0f / 3.0f},
        {"x face missed, y face taken", {-3, -5, 0}, {3, 1, 0}, true, 4.0f / 6.0f},
        {"past a corner", {-3, 0, 0}, {0, 3, 0}, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float t = -1.0f;
        ASSERT_EQ(SegmentBoxEntry(c.p0, c.p1, box, t), c.hit);
        if (c.hit) {
            EXPECT_FLOAT_EQ(t, c.t);
        }
    }
}

class SelectionHitTest : public SelectionWorld {
protected:
    static Agent* AgentOf(Selectable* s) { return s ? s->mpAgent.get() : nullptr; }
    static Agent* FindCentre(bool gameOnly = true, Scene* scene = nullptr) {
        return AgentOf(Selectable::FindAtScreenPos(640, 360, gameOnly, scene));
    }
    static Agent* FindLogicalCentre(bool gameOnly = true, Scene* scene = nullptr) {
        return AgentOf(Selectable::FindAtLogicalScreenPos(0.5f, 0.5f, gameOnly, scene));
    }
    static std::vector<std::pair<Agent*, float>> CollectCentre(bool gameOnly = true) {
        SelectionHitSet hits;
        hits.insert(SelectionHit{nullptr, -5.0f}); // cleared first
        Selectable::CollectAtLogicalScreenPos(hits, 0.5f, 0.5f, gameOnly, nullptr);
        std::vector<std::pair<Agent*, float>> out;
        for (const SelectionHit& h : hits) out.emplace_back(h.mpAgent.get(), h.mT);
        return out;
    }
};

TEST_F(SelectionHitTest, ScenePriorityRanksBeforeDistance) {
    Scene* front = ViewedScene("front.scene", 0);
    Scene* back = ViewedScene("back.scene", 5);
    Agent* near = Box(front, "near", Vector3(0, 0, 5));
    Agent* far = Box(back, "far", Vector3(0, 0, 20));
    EXPECT_EQ(FindCentre(), far);
    EXPECT_EQ(FindLogicalCentre(), far);
    EXPECT_EQ(FindCentre(true, front), near);
    const auto hits = CollectCentre();
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].first, near);
    EXPECT_NEAR(hits[0].second, 4.5f / 500.0f, 1e-5f);
    EXPECT_EQ(hits[1].first, far);
    // Off to the side nothing is hit.
    EXPECT_EQ(Selectable::FindAtScreenPos(5, 5, true, nullptr), nullptr);
    EXPECT_EQ(Selectable::FindAtLogicalScreenPos(0.01f, 0.99f, true, nullptr), nullptr);
}

TEST_F(SelectionHitTest, NearerBoxesWinAndTiesKeepTheEarlierEntry) {
    Scene* room = ViewedScene("room.scene");
    Agent* around = Box(room, "around", Vector3(0, 0, 0)); // holds the camera: t = 0
    // Holds both far ends (screen ray and logical segment) but not the camera: t = 1.
    Agent* huge = Box(room, "huge", Vector3(0, 0, 5250));
    SetBox(huge, Vector3(-2000, -2000, -5000), Vector3(2000, 2000, 5000));
    Agent* mid = Box(room, "mid", Vector3(0, 0, 50));
    EXPECT_EQ(FindCentre(), around);
    Selectable::Get(around)->mBoundingBox = BoundingBox(Vector3(5, 5, 5), Vector3(6, 6, 6));
    EXPECT_EQ(FindCentre(), mid);
    Selectable::Get(mid)->mBoundingBox = BoundingBox(Vector3(5, 5, 5), Vector3(6, 6, 6));
    EXPECT_EQ(FindCentre(), huge) << "entered at its far end only";

    // Two boxes at the same place: the earlier entry (the newer non-blocker) wins, and
    // collecting keeps only it.
    Agent* first = Box(room, "twinA", Vector3(0, 0, 10));
    Agent* second = Box(room, "twinB", Vector3(0, 0, 10));
    EXPECT_EQ(Selectable::GetList().GetHead(), Selectable::Get(second));
    EXPECT_EQ(FindCentre(), second);
    const auto hits = CollectCentre();
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].first, second);
    EXPECT_EQ(hits[1].first, huge);
    EXPECT_FLOAT_EQ(hits[1].second, 1.0f);
    // A blocker leads the list and so wins the tie.
    Agent* blocker = Box(room, "blockerW", Vector3(0, 0, 10));
    EXPECT_EQ(FindCentre(), blocker);
    (void)first;
}

TEST_F(SelectionHitTest, LeftOutEntriesAreNeverFoundButStillAnswerAlone) {
    Scene* room = ViewedScene("room.scene");
    Scene* shy = ViewedScene("shy.scene");
    Scene* dark = ActiveScene("dark.scene"); // no camera
    Agent* hidden = Box(room, "hidden", Vector3(0, 0, 5));
    Agent* deaf = Box(shy, "deaf", Vector3(0, 0, 6));
    Agent* unseen = Box(dark, "unseen", Vector3(0, 0, 7));
    // The camera's own agent carries a box around the lens.
    Agent* lens = Make(room, "lens", Vector3(), ModuleClass("cls_lens.prop", eModuleFile_Selectable, [&](PropertySet& set) {
                           set.AddParent(mViewer, false);
                       }));
    SetKey(lens, "Camera Push", true);
    ASSERT_EQ(room->GetActiveCamera(), CameraOf(lens));
    hidden->SetHidden(true);
    shy->OnInputEnabled(false);

    auto found = [&] { return FindCentre(false); };
    EXPECT_EQ(found(), nullptr);
    EXPECT_TRUE(CollectCentre(false).empty());
    for (Agent* a : {hidden, deaf, lens}) {
        SCOPED_TRACE(a->mName);
        EXPECT_TRUE(Selectable::Get(a)->IsAtScreenPos(640, 360));
        EXPECT_TRUE(Selectable::IsAgentHitAtLogicalScreenPos(a, 0.5f, 0.5f));
    }
    EXPECT_FALSE(Selectable::Get(unseen)->IsAtScreenPos(640, 360)) << "no active camera";
    EXPECT_FALSE(Selectable::IsAgentHitAtScreenPos(unseen, 640, 360));
    EXPECT_FALSE(Selectable::IsAgentHitAtScreenPos(CameraAgent(room, "plain_cam"), 640, 360)) << "no Selectable";
    EXPECT_FALSE(Selectable::Get(hidden)->IsAtScreenPos(5, 5));

    // Each restored in turn becomes findable.
    shy->OnInputEnabled(true);
    EXPECT_EQ(found(), deaf);
    shy->SetHidden(true);
    EXPECT_EQ(found(), nullptr);
    hidden->SetHidden(false);
    EXPECT_EQ(found(), hidden);
    EXPECT_EQ(FindCentre(false, shy), nullptr) << "only the given scene";
}

TEST_F(SelectionHitTest, GameSelectableOnlyStopsAtTheFirstOtherEntry) {
    Scene* room = ViewedScene("room.scene");
    Agent* sign = Box(room, "sign", Vector3(0, 0, 5));
    SetKey(sign, "Game Selectable", false);
    EXPECT_EQ(FindCentre(true), nullptr);
    EXPECT_EQ(FindLogicalCentre(true), nullptr);
    EXPECT_TRUE(CollectCentre(true).empty());
    EXPECT_EQ(FindCentre(false), sign);
    EXPECT_EQ(CollectCentre(false).size(), 1u);
    Agent* door = Box(room, "door", Vector3(0, 0, 8));
    EXPECT_EQ(FindCentre(true), door);
    EXPECT_EQ(FindCentre(false), sign);
}

TEST_F(SelectionHitTest, BoxesAreTestedInTheirAgentsFrame) {
    Scene* room = ViewedScene("room.scene");
    Agent* plank = Box(room, "plank", Vector3(0, 0, 10));
    SetBox(plank, Vector3(2, -0.1f, -0.1f), Vector3(4, 0.1f, 0.1f)); // off to the side, along local x
    EXPECT_EQ(FindCentre(), nullptr);
    // Turned a quarter about y, local +x points along world -z: the plank now lies on the
    // view axis, in front of the agent.
    plank->mpNode->mLocalXform.mRot = Quaternion(0.0f, 0.70710678f, 0.0f, 0.70710678f);
    plank->mpNode->InvalidateWorldTransform();
    const Transform& place = plank->mpNode->GetWorldTransform();
    const Vector3 a = place.TransformPoint(Vector3(2, 0, 0)), b = place.TransformPoint(Vector3(4, 0, 0));
    ASSERT_NEAR(a.x, 0.0f, 1e-4f);
    const float nearZ = a.z < b.z ? a.z : b.z;
    ASSERT_TRUE(FindCentre());
    const auto hits = CollectCentre();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].second * 500.0f, nearZ, 0.2f);
}

} // namespace
