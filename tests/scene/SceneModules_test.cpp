// The after-effect and viewport modules: what an agent gets at set-up, how their
// records follow the agent's keys, and that a module is attached once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "meta/MethodOptimizedImpl.h"
#include "scene/AfterEffect.h"
#include "scene/RenderObject_Viewport.h"
#include "scene/support/ModuleWorld.h"

namespace {

using scenetest::ModuleWorld;

class SceneModulesTest : public ModuleWorld {
protected:
    void SetUp() override {
        ModuleWorld::SetUp();
        Ptr<ResourceConcreteLocation> game(mGame);
        ASSERT_TRUE(RegisterAfterEffectModuleDefaults(game));
        ASSERT_TRUE(RegisterViewportModuleDefaults(game));
        mRoom = MakeScene("room.scene");
    }
    Agent* Make(const char* name, const Handle<PropertySet>& cls) {
        return mRoom->CreateAgent(name, cls, Vector3(), Quaternion(), false);
    }
    Scene* mRoom = nullptr;
};

TEST_F(SceneModulesTest, TheAfterEffectFollowsSelectable) {
    Agent* picked = Make("picked", ModuleClass("cls_picked.prop", eModuleFile_AfterEffect,
                                              [](PropertySet& s) { s.SetKeyValue(Symbol("Selectable"), true, true); }));
    Agent* plain = Make("plain", ModuleClass("cls_plain.prop", eModuleFile_AfterEffect));
    auto* effect = picked->mpNode->GetObjData<AfterEffect>(Symbol(), false);
    ASSERT_TRUE(effect);
    EXPECT_TRUE(effect->mSelectable);
    EXPECT_EQ(effect->mpAgent, picked);
    auto* other = plain->mpNode->GetObjData<AfterEffect>(Symbol(), false);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->mSelectable);
    EXPECT_EQ(AfterEffect::GetList().GetCount(), 2);

    SetKey(picked, "Selectable", false);
    EXPECT_FALSE(effect->mSelectable);
    Agent::Destroy(mRoom->FindAgentEntry(Symbol("plain"))->mpAgent);
    EXPECT_EQ(AfterEffect::GetList().GetCount(), 1);
}

// The global list from its head.
std::vector<AfterEffect*> SceneModulesAfterEffectWalk() {
    std::vector<AfterEffect*> out;
    for (AfterEffect* e = AfterEffect::GetList().GetHead(); e; e = AfterEffect::AfterEffectList::Next(e))
        out.push_back(e);
    return out;
}

TEST_F(SceneModulesTest, AfterEffectRecordsJoinAtTheHeadAndADescriptionCopyIsARecordOfItsOwn) {
    Agent* first = Make("first", ModuleClass("cls_first.prop", eModuleFile_AfterEffect,
                                             [](PropertySet& s) { s.SetKeyValue(Symbol("Selectable"), true, true); }));
    Agent* second = Make("second", ModuleClass("cls_second.prop", eModuleFile_AfterEffect));
    auto* a = first->mpNode->GetObjData<AfterEffect>(Symbol(), false);
    auto* b = second->mpNode->GetObjData<AfterEffect>(Symbol(), false);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(SceneModulesAfterEffectWalk(), (std::vector<AfterEffect*>{b, a}));

    // The description's New makes a linked record without agent.
    MetaClassDescription* desc = GetMetaClassDescription<AfterEffect>();
    ASSERT_TRUE(desc->mLifecycle.mpNew && desc->mLifecycle.mpCopyConstruct);
    auto* made = static_cast<AfterEffect*>(desc->mLifecycle.mpNew());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->mpAgent, nullptr);
    EXPECT_FALSE(made->mSelectable);

    // A copy takes the agent and the flag, not the source's place in the list.
    alignas(AfterEffect) unsigned char place[sizeof(AfterEffect)];
    desc->mLifecycle.mpCopyConstruct(place, a);
    auto* copy = reinterpret_cast<AfterEffect*>(place);
    EXPECT_EQ(copy->mpAgent, first);
    EXPECT_TRUE(copy->mSelectable);
    EXPECT_EQ(SceneModulesAfterEffectWalk(), (std::vector<AfterEffect*>{copy, made, b, a}));
    EXPECT_EQ(AfterEffect::GetList().GetCount(), 4);

    desc->mLifecycle.mpDestroy(copy);
    desc->mLifecycle.mpDelete(made);
    EXPECT_EQ(SceneModulesAfterEffectWalk(), (std::vector<AfterEffect*>{b, a}));
    EXPECT_EQ(AfterEffect::GetList().GetCount(), 2);
    // The copy's end left the source's key callback in place.
    SetKey(first, "Selectable", false);
    EXPECT_FALSE(a->mSelectable);
}

TEST_F(SceneModulesTest, AViewportTakesTheDefaultsAndIsMadeOnce) {
    Agent* screen = Make("screen", ModuleClass("cls_screen.prop", eModuleFile_Viewport));
    auto* viewport = screen->mpNode->GetObjData<RenderObject_Viewport>(Symbol(), false);
    ASSERT_TRUE(viewport);
    EXPECT_EQ(viewport->mViewportOrigin, Vector2(0.0f, 0.0f));
    EXPECT_EQ(viewport->mViewportSize, Vector2(0.2f, 0.2f));
    EXPECT_EQ(viewport->mCamera, "cam_default");
    EXPECT_TRUE(viewport->mbViewportRelative);
    EXPECT_EQ(mRoom->GetViewports().GetHead(), viewport);

    SetKey(screen, "Viewport Camera", String("cam_close"));
    EXPECT_EQ(viewport->mCamera, "cam_close");
    RenderObject_Viewport::Attach(screen, GetModulePropertyHandle(eModuleFile_Viewport));
    EXPECT_EQ(screen->mpNode->GetObjDataCount(), 1);
    EXPECT_EQ(mRoom->GetViewports().GetCount(), 1);
}

// A viewport whose own callbacks, bound to the same object, log the key they ran for.
class SceneModulesViewportProbe final : public RenderObject_Viewport {
public:
    using RenderObject_Viewport::RenderObject_Viewport;
    void NoteOrigin(Vector2) { calls.push_back("Viewport Origin"); }
    void NoteSize(Vector2) { calls.push_back("Viewport Size"); }
    void NoteCamera(String) { calls.push_back("Viewport Camera"); }
    void NoteRelative(bool) { calls.push_back("Viewport Relative"); }
    // Binds the four notes to props, last key first.
    void BindNotes(PropertySet* props) {
        props->AddKeyCallback(Symbol("Viewport Relative"), MakeMethodCallback(this, &SceneModulesViewportProbe::NoteRelative));
        props->AddKeyCallback(Symbol("Viewport Camera"), MakeMethodCallback(this, &SceneModulesViewportProbe::NoteCamera));
        props->AddKeyCallback(Symbol("Viewport Size"), MakeMethodCallback(this, &SceneModulesViewportProbe::NoteSize));
        props->AddKeyCallback(Symbol("Viewport Origin"), MakeMethodCallback(this, &SceneModulesViewportProbe::NoteOrigin));
    }
    std::vector<std::string> calls;
};

TEST_F(SceneModulesTest, AViewportBindsItsFourKeysInTableOrderAndAppliesThemOnce) {
    Agent* screen = Make("screen", StoredSet("cls_bare_screen.prop"));
    SetKey(screen, "Viewport Origin", Vector2(0.25f, 0.5f));
    SetKey(screen, "Viewport Size", Vector2(0.75f, 0.125f));
    SetKey(screen, "Viewport Camera", String("cam_pip"));
    SetKey(screen, "Viewport Relative", false);
    PropertySet* props = Props(screen);
    {
        // Callbacks of the object bound before it binds run with its own: once each.
        SceneModulesViewportProbe viewport(mRoom);
        viewport.BindNotes(props);
        viewport.SetAgent(screen);
        std::vector<std::string> calls = viewport.calls;
        std::sort(calls.begin(), calls.end());
        EXPECT_EQ(calls, (std::vector<std::string>{"Viewport Camera", "Viewport Origin", "Viewport Relative",
                                                   "Viewport Size"}));
        EXPECT_EQ(viewport.mViewportOrigin, Vector2(0.25f, 0.5f));
        EXPECT_EQ(viewport.mViewportSize, Vector2(0.75f, 0.125f));
        EXPECT_EQ(viewport.mCamera, "cam_pip");
        EXPECT_FALSE(viewport.mbViewportRelative);
    }
    // Gone, it left no callback behind.
    for (const char* key : {"Viewport Origin", "Viewport Size", "Viewport Camera", "Viewport Relative"})
        EXPECT_FALSE(props->HasKeyCallback(Symbol(key))) << key;

    // Its binding makes the keys' records in table order, whatever order others bind in.
    SceneModulesViewportProbe viewport(mRoom);
    viewport.SetAgent(screen);
    EXPECT_TRUE(viewport.calls.empty());
    viewport.BindNotes(props);
    props->CallAllKeyCallbacksForTarget(&viewport);
    EXPECT_EQ(viewport.calls, (std::vector<std::string>{"Viewport Origin", "Viewport Size", "Viewport Camera",
                                                        "Viewport Relative"}));
}

} // namespace
