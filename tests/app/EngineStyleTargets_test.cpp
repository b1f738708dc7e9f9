// The program's animation targets route an animation's style values to the agent's Style
// module: the first animation claims a style key, a second is refused, and the claim goes
// when the first animation leaves the agent.
#include <gtest/gtest.h>

#include <vector>

#include "anim/Animation.h"
#include "anim/AnimationManager.h"
#include "anim/AnimationMixerInstall.h"
#include "anim/KeyframedValue.h"
#include "anim/PlaybackController.h"
#include "app/EngineAnimationTargets.h"
#include "chore/ActingPalettePlayback.h"
#include "chore/ChoreMetaClasses.h"
#include "chore/Style.h"
#include "scene/support/AgentWorld.h"
#include "scene/support/SceneRecord.h"

namespace {

class EngineStyleTargetsTest : public scenetest::AgentWorld {
protected:
    void SetUp() override {
        AgentWorld::SetUp();
        RegisterChoreMetaClasses();
        StartAnimationSystem();
        InstallEngineAnimationTargets();
        InstallPalettePlayback();
        StoredSet("module_style.prop");
        InitModulePropertyHandles(nullptr);
        Style::RegisterModule();
        mRoom = MakeScene("room.scene");
    }
    void TearDown() override {
        ActingPaletteClass::PaletteClassStatus::DeleteAllStatuses();
        mRoom->DestroyAgents();
        PlaybackController::KillAll();
        PlaybackController::CollectReleased();
        SetAnimationTargets(nullptr);
        SetModuleAttachHook(eAttach_Style, nullptr);
        ShutdownModulePropertyHandles();
        UninstallPalettePlayback();
        mRecords.clear();
        PropertySet::ProcessPendingChanges();
        HandleObjectInfo::DestroyUnreferenced();
        AgentWorld::TearDown();
    }
    // An animation whose one value animates the style key "Style Idle".
    Animation* StyleAnimation(const char* name) {
        auto* anim = static_cast<Animation*>(GetMetaClassDescription<Animation>()->NewObject());
        anim->mName = Symbol(name);
        anim->mLength = 1.0f;
        auto* v = static_cast<KeyframedValue<String>*>(GetMetaClassDescription<KeyframedValue<String>>()->NewObject());
        v->mName = Symbol("Style Idle");
        v->SetFlags(AnimationValueInterfaceBase::eValueStyle);
        anim->AddValue(v);
        scenetest::KeptRecord(mRecords, name, GetMetaClassDescription<Animation>(), anim);
        return anim;
    }
    Scene* mRoom = nullptr;
    std::vector<HandleBase> mRecords;
};

} // namespace

TEST_F(EngineStyleTargetsTest, StyleValuesClaimTheModulesKeysUntilTheirControllerCompletes) {
    Agent* bob = mRoom->CreateAgent("Bob", ModuleClass("bob.prop", eModuleFile_Style), Vector3(), Quaternion(), false);
    Style* module = Style::Get(bob);
    ASSERT_NE(module, nullptr);
    AnimationManager* manager = bob->mpNode->GetObjData<AnimationManager>(Symbol(), true);
    manager->mpAgent = bob;
    Ptr<PlaybackController> first(new PlaybackController());
    Ptr<PlaybackController> second(new PlaybackController());
    manager->ApplyAnimation(first.get(), StyleAnimation("one.anm"), AnimationManager::kAllTargets);
    manager->ApplyAnimation(second.get(), StyleAnimation("two.anm"), AnimationManager::kAllTargets);
    EXPECT_EQ(module->mIdleKeyControllers[0].get(), first.get()) << "the second claim is refused";
    PropertySet::ProcessPendingChanges();
    bool on = false;
    bob->mhAgentProps.GetObject()->GetKeyValue(Symbol("Style Idles On"), on, true);
    EXPECT_TRUE(on) << "claiming an idle key turns the switch on";
    first->Complete();
    EXPECT_FALSE(module->mIdleKeyControllers[0]);
    second->Complete();
    // A claim still held when the agent goes: the module and the manager leave together.
    Ptr<PlaybackController> third(new PlaybackController());
    manager->ApplyAnimation(third.get(), StyleAnimation("three.anm"), AnimationManager::kAllTargets);
    EXPECT_EQ(module->mIdleKeyControllers[0].get(), third.get());
    mRoom->DestroyAgents();
    EXPECT_TRUE(third->HasFlags(PlaybackController::eCompleted));
}
