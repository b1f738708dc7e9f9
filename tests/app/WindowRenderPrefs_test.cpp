#include <gtest/gtest.h>

#include <vector>

#include "app/WindowRenderPrefs.h"
#include "meta/FunctionImpl.h"
#include "meta/IntrinsicTypes.h"
#include "resource/PropertySet.h"
#include "scene/RenderObjectInterface.h"
#include "scene/Scene.h"

namespace {

std::vector<uint32_t> gInvalidations;
void RecordInvalidation(uint32_t flags) { gInvalidations.push_back(flags); }
int gForeignCalls = 0;
void CountForeign(bool) { ++gForeignCalls; }

class WindowRenderPrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterIntrinsicMetaClasses();
        WindowRenderPrefs::ResetForTest();
        WindowRenderPrefs::SetSceneInvalidator(RecordInvalidation);
        gInvalidations.clear();
        gForeignCalls = 0;
    }
    void TearDown() override {
        WindowRenderPrefs::Remove(&prefs);
        WindowRenderPrefs::ResetForTest();
    }
    void Change(const char* key, bool value) {
        prefs.SetKeyValue(Symbol(key), value, true);
        PropertySet::ProcessPendingChanges();
    }
    PropertySet prefs;
};

TEST_F(WindowRenderPrefsTest, InstallReadsEveryKeyOnceAndChangesFollow) {
    prefs.SetKeyValue(Symbol("Legacy Light Limits"), true, true);
    prefs.SetKeyValue(Symbol("Force Load Full Textures"), true, true);
    PropertySet::ProcessPendingChanges();
    WindowRenderPrefs::Install(&prefs);
    WindowRenderPrefs::Install(&prefs); // installed already: no second set of callbacks
    EXPECT_TRUE(WindowRenderPrefs::IsInstalled());
    EXPECT_TRUE(WindowRenderPrefs::Get().legacyLightLimits);
    EXPECT_TRUE(WindowRenderPrefs::Get().forceLoadFullTextures);
    EXPECT_FALSE(WindowRenderPrefs::Get().extendedSpecular);
    // Legacy light limits start on: reading true again changes nothing.
    EXPECT_TRUE(gInvalidations.empty());
    Change("Legacy Light Limits", false);
    EXPECT_EQ(gInvalidations, (std::vector<uint32_t>{36}));
    Change("Legacy Light Limits", true);

    gInvalidations.clear();
    Change("Extended Specular", true);
    EXPECT_TRUE(WindowRenderPrefs::Get().extendedSpecular);
    Change("Force Load Full Textures", false); // stored, scenes untouched
    EXPECT_FALSE(WindowRenderPrefs::Get().forceLoadFullTextures);
    EXPECT_EQ(gInvalidations, (std::vector<uint32_t>{36}));

    // A value of another type is not a light setting.
    prefs.SetKeyValue(Symbol("Legacy Light Limits"), int32_t(0), true);
    PropertySet::ProcessPendingChanges();
    EXPECT_TRUE(WindowRenderPrefs::Get().legacyLightLimits);
    EXPECT_EQ(gInvalidations.size(), 1u);
}

TEST_F(WindowRenderPrefsTest, RemovedCallbacksHearNothingAndInstallNeedsPreferences) {
    WindowRenderPrefs::Install(nullptr); // no engine preferences here
    EXPECT_FALSE(WindowRenderPrefs::IsInstalled());

    WindowRenderPrefs::Install(&prefs);
    // Another owner's callback on the same key stays.
    prefs.AddKeyCallback(Symbol("Extended Specular"), MakeFunctionCallback(&CountForeign));
    WindowRenderPrefs::Remove(&prefs);
    EXPECT_FALSE(WindowRenderPrefs::IsInstalled());
    EXPECT_FALSE(prefs.HasKeyCallback(Symbol("Legacy Light Limits")));
    Change("Extended Specular", true);
    EXPECT_FALSE(WindowRenderPrefs::Get().extendedSpecular);
    EXPECT_TRUE(gInvalidations.empty());
    EXPECT_EQ(gForeignCalls, 1);

    // Once removed they may be installed again (the next engine cycle).
    WindowRenderPrefs::Install(&prefs);
    EXPECT_TRUE(WindowRenderPrefs::Get().extendedSpecular);
}

class PrefsRenderObject : public RenderObjectInterface {
public:
    explicit PrefsRenderObject(Scene* scene) : RenderObjectInterface(scene) { ClearAllDirtyFlags(); }
    MetaClassDescription* GetMetaClassDescription() override { return nullptr; }
    void* GetConcreteObject() override { return this; }
};

// The window's own wiring: a light or specular preference change reaches every render
// object of every open scene, once until the scenes are prepared again.
TEST_F(WindowRenderPrefsTest, LightChangesMarkEveryRenderObjectOfEveryScene) {
    WindowRenderPrefs::SetSceneInvalidator(&Scene::SetAllScenesRenderDirty);
    Scene hall, cellar;
    hall.mName = "hall";
    cellar.mName = "cellar";
    ASSERT_TRUE(hall.EnterSceneList());
    ASSERT_TRUE(cellar.EnterSceneList());
    PrefsRenderObject lamp(&hall), table(&hall), barrel(&cellar);
    WindowRenderPrefs::Install(&prefs);

    Change("Legacy Light Limits", false);
    for (PrefsRenderObject* o : {&lamp, &table, &barrel}) EXPECT_EQ(o->GetDirtyFlags(), 0x24u);

    // Cleared by their owners, they are not told again by a second change in the frame.
    for (PrefsRenderObject* o : {&lamp, &table, &barrel}) o->ClearAllDirtyFlags();
    Change("Extended Specular", true);
    for (PrefsRenderObject* o : {&lamp, &table, &barrel}) EXPECT_EQ(o->GetDirtyFlags(), 0u);

    // Once a scene's frame cleared its mask it hears the next change.
    hall.ClearRenderDirty();
    Change("Extended Specular", false);
    EXPECT_EQ(lamp.GetDirtyFlags(), 0x24u);
    EXPECT_EQ(table.GetDirtyFlags(), 0x24u);
    EXPECT_EQ(barrel.GetDirtyFlags(), 0u);
    hall.LeaveSceneList();
    cellar.LeaveSceneList();
}

} // namespace
