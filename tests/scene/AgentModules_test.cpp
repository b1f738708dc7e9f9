// Agent modules: the 21 module-file handles, the attach order, the attach contract, module
// resets, the lip-sync preference and the module defaults step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/EngineHeap.h"
#include "meta/ObjOwner.h"
#include "resource/PropertyResourceFile.h"
#include "scene/AgentModules.h"
#include "scene/SceneInstData.h"
#include "scene/support/AgentWorld.h"

namespace {

using scenetest::AgentWorld;

// Attach slots that record what they were given, and one that follows the attach contract
// (any module object will do).
std::vector<std::pair<int, HandleObjectInfo*>> gCalls;

template <int Step> void Record(Agent*, const Handle<PropertySet>& file) {
    gCalls.emplace_back(Step, file.GetHandleObjectInfo());
}

void AttachCamera(Agent* agent, const Handle<PropertySet>& file) {
    if (!AgentUsesModule(agent, file)) return;
    // Attachments are deleted through their description, which frees to the engine heap.
    void* block = EngineHeap::Alloc(sizeof(SceneInstData), alignof(SceneInstData));
    agent->mpNode->AddObjData(new (block) SceneInstData, Symbol());
}

template <int... Steps> void InstallRecorders(std::integer_sequence<int, Steps...>) {
    (SetModuleAttachHook(Steps, &Record<Steps>), ...);
}

class AgentModulesTest : public AgentWorld {
protected:
    void SetUp() override {
        AgentWorld::SetUp();
        gCalls.clear();
        InitModulePropertyHandles(&mPrefs);
    }
    void TearDown() override {
        for (int s = 0; s < kModuleAttachStepCount; ++s) SetModuleAttachHook(s, nullptr);
        ShutdownModulePropertyHandles();
        AgentWorld::TearDown();
    }

    PropertySet mPrefs;
};

TEST_F(AgentModulesTest, HandlesComeFromBareNamesAndLoadNothing) {
    for (int f = 0; f < kModuleFileCount; ++f) {
        const Handle<PropertySet>& h = GetModulePropertyHandle(f);
        ASSERT_FALSE(h.IsEmpty()) << f;
        EXPECT_EQ(h.GetObjectName(), Symbol(GetModuleFileName(f)));
        EXPECT_FALSE(h.GetHandleObjectInfo()->HasFlags(HandleObjectInfo::Loaded));
    }
    EXPECT_STREQ(GetModuleFileName(eModuleFile_Scene), "module_scene.prop");
    EXPECT_STREQ(GetModuleFileName(eModuleFile_AfterEffect), "module_after_effect.prop");
    ShutdownModulePropertyHandles();
    EXPECT_TRUE(GetModulePropertyHandle(eModuleFile_Camera).IsEmpty());
}

TEST_F(AgentModulesTest, AttachStepsRunInOrderWithTheirFiles) {
    InstallRecorders(std::make_integer_sequence<int, kModuleAttachStepCount>());
    Scene* room = MakeScene("room.scene");
    room->CreateAgent("a", Handle<PropertySet>(), Vector3(), Quaternion(), false);

    // Every slot but the dialog's, once, in table order.
    std::vector<int> steps;
    for (auto& [step, record] : gCalls) steps.push_back(step);
    std::vector<int> expected;
    for (int s = 0; s < kModuleAttachStepCount; ++s)
        if (s != eAttach_Dialog) expected.push_back(s);
    EXPECT_EQ(steps, expected);
    for (auto& [step, record] : gCalls) {
        SCOPED_TRACE(step);
        EXPECT_EQ(record, GetModulePropertyHandle(GetModuleFileOfStep(step)).GetHandleObjectInfo());
        EXPECT_NE(record, GetModulePropertyHandle(eModuleFile_Cursor).GetHandleObjectInfo());
    }
    EXPECT_EQ(GetModuleFileOfStep(eAttach_LipSync), eModuleFile_LipSync);
    EXPECT_EQ(GetModuleFileOfStep(eAttach_LipSync2), eModuleFile_LipSync);
}

TEST_F(AgentModulesTest, AModuleAttachesOnlyWhenItsFileIsAnAncestor) {
    SetModuleAttachHook(eAttach_Camera, &AttachCamera);
    StoredSet("module_camera.prop");
    StoredSet("module_dialog.prop");
    Handle<PropertySet> viewer = StoredSet("viewer.prop");
    viewer->AddParent(GetModulePropertyHandle(eModuleFile_Camera), false); // a grandparent of the scene set
    Handle<PropertySet> talker = StoredSet("talker.prop");
    talker->AddParent(GetModulePropertyHandle(eModuleFile_Dialog), false);
    Handle<PropertySet> ghost(ResourceAddress("ghost.prop")); // no such file

    Scene* room = MakeScene("room.scene");
    struct Case {
        const char* name;
        Handle<PropertySet> cls;
        int attachments;
    } cases[] = {{"viewer", viewer, 1}, {"talker", talker, 0}, {"ghost", ghost, 0}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Agent* agent = room->CreateAgent(c.name, c.cls, Vector3(), Quaternion(), false);
        ASSERT_TRUE(agent);
        EXPECT_EQ(agent->mpNode->GetObjDataCount(), c.attachments);
        // Resetting twice still leaves one attachment per module.
        agent->ResetModules();
        agent->ResetModules();
        EXPECT_EQ(agent->mpNode->GetObjDataCount(), c.attachments);
    }
}

TEST_F(AgentModulesTest, LipSync2FollowsThePreferenceFromItsFirstChange) {
    const Symbol key("Enable LipSync 2.0");
    auto set = [&](PropertySet& prefs, bool v) {
        prefs.SetKeyValue(key, v, true);
        PropertySet::ProcessPendingChanges();
    };
    set(mPrefs, true); // changes are seen at once
    EXPECT_TRUE(IsLipSync2Enabled());
    set(mPrefs, false);
    EXPECT_FALSE(IsLipSync2Enabled());

    // A value held before the handles are made is not read: only its next change is.
    ShutdownModulePropertyHandles();
    PropertySet prefs;
    prefs.SetKeyValue(key, true, true);
    PropertySet::ProcessPendingChanges();
    InitModulePropertyHandles(&prefs);
    EXPECT_FALSE(IsLipSync2Enabled());
    set(prefs, false);
    set(prefs, true);
    EXPECT_TRUE(IsLipSync2Enabled());
    set(prefs, false);
}

TEST_F(AgentModulesTest, ModuleDefaultsStepWritesEveryFileAndKeepsExistingOnes) {
    PropertySet mine;
    mine.SetKeyValue(Symbol("Mine"), 1, true);
    auto bytes = scenetest::StreamBytesOf(&mine, GetMetaClassDescription<PropertySet>());
    mGame->Put("module_light.prop", bytes);
    Ptr<ResourceConcreteLocation> game(mGame);
    ASSERT_TRUE(InitModulePropertySets(game));
    int count = 0;
    for (const char* const* n = GetModuleDefaultsSteps(); *n; ++n, ++count) EXPECT_TRUE(mGame->Get(*n)) << *n;
    EXPECT_EQ(count, 33);
    EXPECT_EQ(*mGame->Get("module_light.prop"), bytes);
    EXPECT_FALSE(InitModulePropertySets(Ptr<ResourceConcreteLocation>()));

    // The 3D sound file inherits its parameters, also when it existed before, keeping its keys.
    const Symbol sound3d("module_sound_3d.prop");
    for (bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "existing file" : "new file");
        if (existed) mGame->Put("module_sound_3d.prop", bytes);
        ASSERT_TRUE(InitModulePropertySets(game));
        PropertySet stored;
        ASSERT_TRUE(PropertyResourceFile::Read(game, sound3d, stored));
        ASSERT_EQ(stored.GetParentList().size(), 1u);
        EXPECT_EQ(stored.GetParentList()[0].GetObjectName(), Symbol("module_sound_3d_params.prop"));
        EXPECT_EQ(stored.HasKey(Symbol("Mine"), false), existed);
    }
}

} // namespace
