// Idle instances (cuts and fades between looped idle chores, settings inherited from the
// slot's defaults) and the idle manager's groups and project file.
#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <vector>

#include "anim/PlaybackController.h"
#include "chore/Chore.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreMetaClasses.h"
#include "chore/IdleInstance.h"
#include "chore/IdleManager.h"
#include "resource/PropertyResourceFile.h"
#include "resource/PropertySet.h"
#include "scene/support/AgentWorld.h"
#include "scene/support/SceneRecord.h"

namespace {

using IdlePC = PlaybackController;

class IdleWorld : public scenetest::AgentWorld {
protected:
    void SetUp() override {
        AgentWorld::SetUp();
        RegisterChoreMetaClasses();
        IdlePC::CollectReleased();
        mBaseline = IdlePC::GetCount();
    }
    void TearDown() override {
        IdlePC::CollectReleased();
        EXPECT_EQ(IdlePC::GetCount(), mBaseline) << "controllers left behind";
        mRecords.clear();
        PropertySet::ProcessPendingChanges();
        HandleObjectInfo::DestroyUnreferenced();
        AgentWorld::TearDown();
    }
    // A chore in a record of its own name; null: a record whose load failed.
    Handle<Chore> IdleChore(const char* name, bool loads = true) {
        Chore* chore = nullptr;
        if (loads) {
            chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->NewObject());
            chore->mName = name;
            chore->mLength = 4.0f;
        }
        scenetest::KeptRecord(mRecords, name, GetMetaClassDescription<Chore>(), chore);
        return Handle<Chore>(ResourceAddress(name));
    }
    // Advances every controller by seconds in steps of 0.25.
    static void IdleAdvance(float seconds) {
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.25f) IdlePC::UpdateAll(0.25f, 0.25f);
    }
    static bool Ended(IdlePC* c) { return c->HasFlags(IdlePC::eCompleted) && !c->HasFlags(IdlePC::ePlaying); }
    int mBaseline = 0;
    std::vector<HandleBase> mRecords;
};

using IdleInstanceTest = IdleWorld;

TEST(IdleInstanceSettings, OwnThenDefaultsThenFallbacks) {
    IdleSlotDefaults inherit;
    inherit.SetInherit();
    IdleSlotDefaults slot; // 0.25 s, style 4, 100 ...
    slot.mTransitionInDefault.mTransitionTime = 1.5f;
    slot.mTransitionInDefault.mTransitionStyle = 3;
    slot.mTransitionOutDefault.mTransitionStyle = 2;
    slot.mBasePriority = -998;
    struct Row {
        const IdleSlotDefaults* defaults;
        float ownIn;
        int ownOutStyle;
        int ownBase;
        float in;
        int inStyle, outStyle, base;
    } rows[] = {
        {nullptr, -1.0f, 1, -99999, 0.25f, 4, 4, 100},
        {&inherit, -1.0f, 1, -99999, 0.25f, 4, 4, 100},
        {&slot, -1.0f, 1, -99999, 1.5f, 3, 2, -998},
        {&slot, 0.5f, 3, 7, 0.5f, 3, 3, 7},
        {nullptr, 0.0f, 2, 0, 0.0f, 4, 2, 0},
        // A time that is no finite number is no setting: the next level's is used.
        {&slot, std::numeric_limits<float>::quiet_NaN(), 1, -99999, 1.5f, 3, 2, -998},
        {nullptr, std::numeric_limits<float>::infinity(), 1, -99999, 0.25f, 4, 4, 100},
    };
    for (const Row& r : rows) {
        IdleInstance idle(r.defaults);
        EXPECT_EQ(idle.mNextPriority, idle.BasePriority());
        idle.mSettings.mTransitionInDefault.mTransitionTime = r.ownIn;
        idle.mSettings.mTransitionOutDefault.mTransitionStyle = r.ownOutStyle;
        idle.mSettings.mBasePriority = r.ownBase;
        EXPECT_EQ(idle.TransitionInTime(), r.in);
        EXPECT_EQ(idle.TransitionInStyle(), r.inStyle);
        EXPECT_EQ(idle.TransitionOutStyle(), r.outStyle);
        EXPECT_EQ(idle.TransitionTime(), 0.25f);
        EXPECT_EQ(idle.BasePriority(), r.base);
        EXPECT_FALSE(idle.IsActive());
    }
}

TEST_F(IdleInstanceTest, ATimeOfZeroCutsAndStyleOneFollowsWhetherAnIdlePlays) {
    IdleInstance idle(nullptr); // ease style in every setting
    idle.Play(IdleChore("a.chore"), 1, 0.0f);
    ASSERT_TRUE(idle.mpCurrent);
    Ptr<IdlePC> a = idle.mpCurrent;
    EXPECT_TRUE(a->HasFlags(IdlePC::ePlaying | IdlePC::eLooping));
    EXPECT_EQ(a->GetPriority(), 100);
    EXPECT_EQ(idle.mNextPriority, 101);
    EXPECT_TRUE(idle.mFadingIn.IsEmpty());

    // Nothing plays: the transition-in style (cut); something plays: the transition style.
    IdleInstance second(nullptr);
    second.mSettings.mTransitionInDefault.mTransitionStyle = 2;
    second.mSettings.mTransitionDefault.mTransitionStyle = 3;
    second.Play(IdleChore("b.chore"), 1, 1.0f);
    ASSERT_TRUE(second.mpCurrent);
    EXPECT_TRUE(second.mFadingIn.IsEmpty());
    second.Play(IdleChore("c.chore"), 1, 1.0f);
    ASSERT_EQ(second.mFadingIn.GetSize(), 1);
    EXPECT_TRUE(second.mFadingIn[0]->HasFlags(IdlePC::eFadingIn | IdlePC::eLooping));
    second.StopAll();
    idle.StopAll();
    EXPECT_TRUE(Ended(a.get()));
}

TEST_F(IdleInstanceTest, TheNewestFadeBecomesCurrentAtItsEndAndKillsTheOthers) {
    IdleInstance idle(nullptr);
    idle.Play(IdleChore("base.chore"), 2, 1.0f);
    Ptr<IdlePC> old = idle.mpCurrent;
    idle.Play(IdleChore("one.chore"), 4, 1.0f);
    idle.Play(IdleChore("two.chore"), 4, 3.0f);
    ASSERT_EQ(idle.mFadingIn.GetSize(), 2);
    Ptr<IdlePC> one = idle.mFadingIn[0], two = idle.mFadingIn[1];
    EXPECT_EQ(one->GetPriority(), 101);
    EXPECT_EQ(two->GetPriority(), 102);
    EXPECT_EQ(idle.mpCurrent, old) << "the old idle plays on underneath";
    // Only the newest fade reports back to the instance.
    EXPECT_EQ(one->GetFadeEndCallbacks().Count(), 0);
    EXPECT_EQ(two->GetFadeEndCallbacks().Count(), 1);

    IdleAdvance(4.0f);
    EXPECT_EQ(idle.mpCurrent, two);
    EXPECT_EQ(two->GetPriority(), 100);
    EXPECT_EQ(idle.mNextPriority, 101);
    EXPECT_TRUE(idle.mFadingIn.IsEmpty());
    EXPECT_TRUE(Ended(old.get()));
    EXPECT_TRUE(Ended(one.get()));
    EXPECT_FALSE(Ended(two.get()));
    idle.StopAll();
}

TEST_F(IdleInstanceTest, ALinearFadeInBecomesCurrentAtItsEnd) {
    IdleInstance idle(nullptr);
    idle.Play(IdleChore("base.chore"), 2, 1.0f);
    Ptr<IdlePC> old = idle.mpCurrent;
    idle.Play(IdleChore("one.chore"), 3, 1.0f);
    Ptr<IdlePC> one = idle.mFadingIn[0];
    IdleAdvance(2.0f);
    EXPECT_EQ(idle.mpCurrent, one);
    EXPECT_TRUE(Ended(old.get()));
    idle.StopAll();
}

TEST_F(IdleInstanceTest, StoppingWithALinearFadeRemovesEachControllerWhenItsFadeEnds) {
    IdleInstance idle(nullptr);
    idle.Play(IdleChore("base.chore"), 2, 1.0f);
    Ptr<IdlePC> base = idle.mpCurrent;
    idle.Play(IdleChore("next.chore"), 4, 10.0f);
    Ptr<IdlePC> next = idle.mFadingIn[0];
    IdleAdvance(1.0f);
    const float nextStart = next->GetContribution();
    ASSERT_GT(nextStart, 0.0f);

    idle.Stop(3, 2.0f);
    EXPECT_FALSE(idle.mpCurrent);
    EXPECT_TRUE(idle.mFadingIn.IsEmpty());
    ASSERT_EQ(idle.mFadingOut.GetSize(), 2);
    EXPECT_EQ(idle.mFadingOut[0], next) << "the fading-in ones, then the current";
    EXPECT_EQ(idle.mFadingOut[1], base);
    // A quarter of the way: linear leaves three quarters (an eased fade would leave more).
    IdleAdvance(0.5f);
    EXPECT_NEAR(base->GetContribution(), 0.75f, 0.03f);
    EXPECT_NEAR(next->GetContribution(), nextStart * 0.75f, 0.03f);
    EXPECT_TRUE(idle.IsActive());
    IdleAdvance(2.0f);
    EXPECT_TRUE(idle.mFadingOut.IsEmpty());
    EXPECT_FALSE(idle.IsActive());
}

// A fade time that is no finite number would start a fade that never ends (or none, leaving the
// idle fading in for ever): it takes the slot's transition time instead.
TEST_F(IdleInstanceTest, FadeTimesThatAreNoFiniteNumberTakeTheSlotsTime) {
    const Handle<Chore> chore = IdleChore("first.chore");
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(bad);
        IdleInstance idle(nullptr);  // 0.25 s, ease
        idle.Play(chore, 4, bad);
        ASSERT_EQ(idle.mFadingIn.GetSize(), 1);
        Ptr<IdlePC> first = idle.mFadingIn[0];
        IdleAdvance(0.5f);
        EXPECT_EQ(idle.mpCurrent, first);
        EXPECT_TRUE(idle.mFadingIn.IsEmpty());
        idle.Stop(4, bad);
        ASSERT_EQ(idle.mFadingOut.GetSize(), 1);
        IdleAdvance(0.5f);
        EXPECT_FALSE(idle.IsActive());
        EXPECT_TRUE(Ended(first.get()));
    }
}

TEST_F(IdleInstanceTest, OddStylesChangeNothingAndAnUnloadableChoreStopsTheSlot) {
    IdleInstance idle(nullptr);
    idle.Play(IdleChore("base.chore"), 2, 1.0f);
    Ptr<IdlePC> base = idle.mpCurrent;
    idle.Stop(5, 2.0f);
    idle.Play(IdleChore("odd.chore"), 7, 1.0f);
    EXPECT_EQ(idle.mpCurrent, base);
    EXPECT_TRUE(idle.mFadingIn.IsEmpty());
    EXPECT_TRUE(idle.mFadingOut.IsEmpty());
    EXPECT_EQ(idle.mNextPriority, 101);

    idle.Play(IdleChore("gone.chore", false), 2, 1.0f);
    EXPECT_FALSE(idle.IsActive());
    EXPECT_TRUE(Ended(base.get()));
}

TEST_F(IdleInstanceTest, StopAllAndDestructionEndEverythingAtOnce) {
    std::vector<Ptr<IdlePC>> seen;
    {
        IdleInstance idle(nullptr);
        idle.Play(IdleChore("a.chore"), 2, 1.0f);
        idle.Play(IdleChore("b.chore"), 4, 1.0f);
        seen = {idle.mpCurrent, idle.mFadingIn[0]};
        idle.Stop(4, 3.0f);
        idle.Play(IdleChore("c.chore"), 3, 1.0f);
        seen.push_back(idle.mFadingIn[0]);
        ASSERT_EQ(idle.mFadingOut.GetSize(), 2);
        IdleInstance other(nullptr);
        other.Play(IdleChore("d.chore"), 2, 1.0f);
        seen.push_back(other.mpCurrent);
        other.StopAll();
        EXPECT_FALSE(other.IsActive());
    }
    for (const Ptr<IdlePC>& c : seen) {
        EXPECT_TRUE(Ended(c.get()));
        EXPECT_EQ(c->GetFadeEndCallbacks().Count(), 0);
    }
}

// ---- the manager

using IdleManagerTest = IdleWorld;

TEST_F(IdleManagerTest, GroupsAreMadeOnRequestAndGoneOnceNothingInThemPlays) {
    IdleManager manager;
    EXPECT_EQ(&IdleManager::Get(), &IdleManager::Get());
    const Symbol a("DlgContext1"), b("DlgContext2"), c("global");
    EXPECT_EQ(manager.GetIdleGroup(a, false), nullptr);
    IdleGroup* ga = manager.GetIdleGroup(a, true);
    ASSERT_NE(ga, nullptr);
    EXPECT_EQ(manager.GetIdleGroup(a, true), ga);
    EXPECT_EQ(manager.mIdleGroups.size(), 1u);
    IdleGroup* gb = manager.GetIdleGroup(b, true);
    IdleGroup* gc = manager.GetIdleGroup(c, true);
    gb->GetIdleInstance(2)->Play(IdleChore("b.chore"), 2, 1.0f);
    gc->GetIdleInstance(1);
    EXPECT_EQ(gb->GetIdleInstance(2), gb->GetIdleInstance(2));
    EXPECT_EQ(gb->CountActiveInstances(), 1);
    EXPECT_EQ(gc->CountActiveInstances(), 0);

    manager.Update();
    EXPECT_EQ(manager.GetIdleGroup(a, false), nullptr);
    EXPECT_EQ(manager.GetIdleGroup(c, false), nullptr);
    EXPECT_EQ(manager.GetIdleGroup(b, false), gb);
    gb->GetIdleInstance(2)->Stop(2, 0.0f);
    manager.Update();
    EXPECT_TRUE(manager.mIdleGroups.empty());

    EXPECT_FALSE(manager.RemoveIdleGroup(a));
    manager.GetIdleGroup(a, true)->GetIdleInstance(3)->Play(IdleChore("a.chore"), 2, 1.0f);
    EXPECT_TRUE(manager.RemoveIdleGroup(a));
    EXPECT_EQ(manager.GetIdleGroup(a, false), nullptr);
    // What still plays at the manager's end ends with it.
    manager.GetIdleGroup(b, true)->GetIdleInstance(4)->Play(IdleChore("c.chore"), 2, 1.0f);
}

TEST_F(IdleManagerTest, TheProjectFileHoldsElevenSlotRecordsThatInstancesRead) {
    const Ptr<ResourceConcreteLocation> location(mGame);
    ASSERT_TRUE(CreateIdleProjectProperties(location));
    PropertySet stored;
    ASSERT_TRUE(PropertyResourceFile::Read(location, Symbol("project_idle.prop"), stored));
    EXPECT_EQ(stored.GetNumKeys(false), 11);
    for (int slot = 1; slot <= 11; ++slot) {
        const IdleSlotDefaults* d = stored.GetKeyValuePtr<IdleSlotDefaults>(Symbol(IdleDefaultsKeyName(slot)), false);
        ASSERT_NE(d, nullptr) << slot;
        const std::string name = slot == 1 ? "Background Slot" : "Idle Slot " + std::to_string(slot - 1);
        EXPECT_EQ(std::string(IdleDefaultsKeyName(slot)), "Idle Defaults: " + name);
        EXPECT_EQ(d->mSlotFriendlyName, Symbol(name.c_str()));
        EXPECT_EQ(d->mBasePriority, -998);
        for (const IdleTransitionSettings* t : {&d->mTransitionInDefault, &d->mTransitionDefault, &d->mTransitionOutDefault}) {
            EXPECT_EQ(t->mTransitionTime, 0.25f);
            EXPECT_EQ(t->mTransitionStyle, 4);
        }
    }
    IdleGroup group;
    EXPECT_EQ(group.GetIdleInstance(1)->BasePriority(), -998);
    EXPECT_EQ(group.GetIdleInstance(11)->BasePriority(), -998);
    EXPECT_EQ(group.GetIdleInstance(12)->BasePriority(), 100) << "no such slot";
}

TEST_F(IdleManagerTest, ARecordOfAnotherTypeGivesNoDefaults) {
    PropertySet set;
    IdleSlotDefaults good;
    good.mBasePriority = 5;
    set.SetKeyValue(Symbol("Idle Defaults: Background Slot"), good, true);
    set.SetKeyValue(Symbol("Idle Defaults: Idle Slot 1"), int32_t(7), true);
    mGame->Put("project_idle.prop", scenetest::StreamBytesOf(&set, GetMetaClassDescription<PropertySet>()));
    IdleGroup group;
    EXPECT_EQ(group.GetIdleInstance(1)->BasePriority(), 5);
    IdleInstance* odd = group.GetIdleInstance(2);
    EXPECT_EQ(odd->mpDefaults, nullptr);
    EXPECT_EQ(odd->TransitionInTime(), 0.25f);
    EXPECT_EQ(odd->TransitionStyle(), 4);
    EXPECT_EQ(odd->BasePriority(), 100);
}

TEST_F(IdleManagerTest, AGroupFindsRemovesAndEndsItsInstances) {
    IdleGroup group;
    IdleInstance* first = group.GetIdleInstance(2);
    EXPECT_EQ(group.GetIdleInstance(2), first); // get or create
    EXPECT_EQ(group.FindIdleInstance(2), first);
    EXPECT_EQ(group.FindIdleInstance(3), nullptr);
    group.GetIdleInstance(3)->Play(IdleChore("g.chore"), 1, 0.0f);
    first->Play(IdleChore("h.chore"), 1, 0.0f);
    EXPECT_EQ(group.CountActiveInstances(), 2);
    group.EndAll(1, 0.0f); // cut: nothing plays afterwards
    EXPECT_EQ(group.CountActiveInstances(), 0);
    EXPECT_FALSE(group.RemoveIdleInstance(7));
    EXPECT_TRUE(group.RemoveIdleInstance(2));
    EXPECT_EQ(group.FindIdleInstance(2), nullptr);
    group.RemoveAllIdleInstances();
    EXPECT_TRUE(group.mIdleInstances.empty());
}

} // namespace
