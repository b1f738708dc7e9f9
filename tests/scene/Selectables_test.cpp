// Selectables: the global selection order, the box's keys, copies, and the agents that get
// one.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scene/SceneScriptServices.h"
#include "scene/support/SelectionWorld.h"

namespace {

using scenetest::SelectionWorld;

std::vector<std::string> Order() {
    std::vector<std::string> names;
    const Selectable::SelectableList& list = Selectable::GetList();
    for (Selectable* s = list.GetHead(); s; s = Selectable::SelectableList::Next(s))
        names.push_back(s->mpAgent ? s->mpAgent->mName : std::string("?"));
    return names;
}

class Selectables : public SelectionWorld {
protected:
    void SetUp() override {
        SelectionWorld::SetUp();
        ASSERT_EQ(Selectable::GetList().GetCount(), 0);
        mRoom = ActiveScene("room.scene");
    }
    Agent* Add(const char* name) { return Box(mRoom, name, Vector3()); }
    Scene* mRoom = nullptr;
};

TEST_F(Selectables, TheListKeepsBlockersFirstThenNewestThenTheNonSelectable) {
    Agent* s = nullptr;
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> order;
    } steps[] = {
        {"blockers P and Q", [&] { Add("blockerP"), Add("blockerQ"); }, {"blockerP", "blockerQ"}},
        {"R", [&] { Add("R"); }, {"blockerP", "blockerQ", "R"}},
        {"S goes before R", [&] { s = Add("S"); }, {"blockerP", "blockerQ", "S", "R"}},
        {"blocker T ends the run", [&] { Add("blockerT"); }, {"blockerP", "blockerQ", "blockerT", "S", "R"}},
        {"a capital B is no blocker", [&] { Add("BlockerU"); },
         {"blockerP", "blockerQ", "blockerT", "BlockerU", "S", "R"}},
        {"not game-selectable goes last", [&] { SetKey(s, "Game Selectable", false); },
         {"blockerP", "blockerQ", "blockerT", "BlockerU", "R", "S"}},
        {"the same value changes nothing", [&] { SetKey(s, "Game Selectable", false); },
         {"blockerP", "blockerQ", "blockerT", "BlockerU", "R", "S"}},
        {"selectable again: after the blockers", [&] { SetKey(s, "Game Selectable", true); },
         {"blockerP", "blockerQ", "blockerT", "S", "BlockerU", "R"}},
    };
    for (Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(Order(), step.order);
        EXPECT_EQ(Selectable::GetList().GetCount(), int32_t(step.order.size()));
    }
}

TEST_F(Selectables, ANonSelectableBlockerLeavesTheRunAndMadeNonSelectableGoesLast) {
    Agent* p = Add("blockerP");
    Add("R");
    SetKey(p, "Game Selectable", false);
    Add("blockerQ"); // P is no longer a game-selectable blocker
    EXPECT_EQ(Order(), (std::vector<std::string>{"blockerQ", "R", "blockerP"}));
    // An agent whose class says false at set-up lands at the tail at once.
    Agent* hidden = Make(mRoom, "blockerH", Vector3(), ModuleClass("cls_off.prop", eModuleFile_Selectable, [](PropertySet& set) {
                             set.SetKeyValue(Symbol("Game Selectable"), false, true);
                         }));
    EXPECT_FALSE(Selectable::Get(hidden)->mbGameSelectable);
    EXPECT_EQ(Order(), (std::vector<std::string>{"blockerQ", "R", "blockerP", "blockerH"}));
}

TEST_F(Selectables, TheBoxFollowsTheKeysAndIsWidenedOnlyAtSetUp) {
    Agent* plain = Add("plain");
    EXPECT_EQ(Selectable::Get(plain)->mBoundingBox,
              BoundingBox(Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f)));
    Agent* flat = Make(mRoom, "flat", Vector3(), ModuleClass("cls_flat.prop", eModuleFile_Selectable, [](PropertySet& set) {
                           set.SetKeyValue(Symbol("Extents Min"), Vector3(0, 0, 0), true);
                           set.SetKeyValue(Symbol("Extents Max"), Vector3(0, 0, 0), true);
                       }));
    Selectable* s = Selectable::Get(flat);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->mBoundingBox, BoundingBox(Vector3(0, 0, 0), Vector3(0.001f, 0.001f, 0.001f)));
    SetKey(flat, "Extents Min", Vector3(-1, -2, -3));
    SetKey(flat, "Extents Max", Vector3(0, 0, 0));
    EXPECT_EQ(s->mBoundingBox, BoundingBox(Vector3(-1, -2, -3), Vector3(0, 0, 0)));
    SetKey(flat, "Extents Max", Vector3(-5, 0, 0)); // inverted: stored as given
    EXPECT_EQ(s->mBoundingBox.mMax, Vector3(-5, 0, 0));
}

TEST_F(Selectables, ACopyIsNotListedAndDiesWithoutTouchingTheList) {
    Agent* a = Add("a");
    Selectable* original = Selectable::Get(a);
    original->mSelectionOrder = 7;
    MetaClassDescription* desc = GetMetaClassDescription<Selectable>();
    alignas(Selectable) unsigned char place[sizeof(Selectable)];
    desc->mLifecycle.mpCopyConstruct(place, original);
    auto* copy = reinterpret_cast<Selectable*>(place);
    EXPECT_EQ(copy->mpAgent.get(), a);
    EXPECT_EQ(copy->mSelectionOrder, 7);
    EXPECT_EQ(copy->mBoundingBox, original->mBoundingBox);
    EXPECT_EQ(Selectable::GetList().GetCount(), 1);
    copy->SetGameSelectable(false); // a copy never enters the list
    EXPECT_EQ(Selectable::GetList().GetCount(), 1);
    desc->mLifecycle.mpDestroy(copy);
    EXPECT_EQ(Order(), std::vector<std::string>{"a"});
    // The original still follows its keys: the copy took none of its callbacks away.
    SetKey(a, "Extents Max", Vector3(2, 2, 2));
    EXPECT_EQ(original->mBoundingBox.mMax, Vector3(2, 2, 2));

    const std::vector<std::string> members = {"mbGameSelectable", "mSelectionOrder", "mBoundingBox"};
    std::vector<std::string> seen;
    for (MetaMemberDescription* m = desc->mpFirstMember; m; m = m->mpNextMember) seen.push_back(m->mpName);
    EXPECT_EQ(seen, members);
}

TEST_F(Selectables, OnlyAgentsOfTheModuleGetOneAndDyingOnesLeaveTheList) {
    Agent* bare = Make(mRoom, "bare", Vector3(), StoredSet("cls_bare.prop"));
    Agent* box = Add("box");
    BoundingBox out;
    EXPECT_EQ(Selectable::Get(bare), nullptr);
    EXPECT_FALSE(GetGameSelectableBox(bare, out));
    ASSERT_TRUE(GetGameSelectableBox(box, out));
    EXPECT_EQ(out, Selectable::Get(box)->mBoundingBox);
    SetKey(box, "Game Selectable", false);
    EXPECT_FALSE(GetGameSelectableBox(box, out));

    box->ResetModules(); // a new Selectable replaces the old one in the list
    EXPECT_EQ(Selectable::GetList().GetCount(), 1);
    EXPECT_EQ(Selectable::GetList().GetHead(), Selectable::Get(box));
    Agent::Destroy(mRoom->FindAgentEntry(Symbol("box"))->mpAgent);
    EXPECT_EQ(Selectable::GetList().GetCount(), 0);
}

} // namespace
