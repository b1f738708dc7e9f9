// The scene keys: which agent gets SceneInstData, how each rule reaches the scene, the
// audio settings and reverb presets, the FX colour in force and the audio listener.
#include <gtest/gtest.h>

#include <string>

#include "scene/Camera.h"
#include "scene/SceneAudioSettings.h"
#include "scene/SceneInstData.h"
#include "scene/support/ModuleWorld.h"

namespace {

using scenetest::ModuleWorld;

class RecordingObject : public RenderObjectInterface {
public:
    explicit RecordingObject(Scene* scene) : RenderObjectInterface(scene) { mRenderDirty.mFlags = 0; }
    MetaClassDescription* GetMetaClassDescription() override { return nullptr; }
    void* GetConcreteObject() override { return this; }
};

class SceneKeysTest : public ModuleWorld {
protected:
    void SetUp() override {
        ModuleWorld::SetUp();
        SceneAudioSettings::ResetForTest();
        mSceneClass = ModuleClass("cls_scene.prop", eModuleFile_Scene);
        mRoom = MakeScene("room.scene");
        mAgent = mRoom->CreateAgent("room.scene", mSceneClass, Vector3(), Quaternion(), false);
        ASSERT_TRUE(mAgent);
    }
    void TearDown() override {
        SceneAudioSettings::ResetForTest();
        ModuleWorld::TearDown();
    }
    static SceneInstData* InstOf(Agent* a) { return a->mpNode->GetObjData<SceneInstData>(Symbol(), false); }
    // The bits one change of key sends to a render object of the scene, in a new frame.
    template <class T> uint32_t BitsOf(RecordingObject& object, const char* key, const T& value) {
        mRoom->mRenderDirtyMask = 0;
        object.mRenderDirty.mFlags = 0;
        SetKey(mAgent, key, value);
        return object.mRenderDirty.mFlags;
    }

    Handle<PropertySet> mSceneClass;
    Scene* mRoom = nullptr;
    Agent* mAgent = nullptr;
};

TEST_F(SceneKeysTest, OnlyTheSceneAgentWithTheModuleGetsSceneInstData) {
    SceneInstData* inst = InstOf(mAgent);
    ASSERT_TRUE(inst);
    EXPECT_EQ(inst->mpScene, mRoom);
    PropertySet* props = Props(mAgent);
    for (int k = 0; k < SceneInstData::kKeyCount; ++k)
        EXPECT_TRUE(props->HasKeyCallback(Symbol(SceneInstData::GetKeyNames()[k]))) << SceneInstData::GetKeyNames()[k];
    EXPECT_STREQ(SceneInstData::GetKeyNames()[0], "Ambient Color");
    EXPECT_STREQ(SceneInstData::GetKeyNames()[55], "HDR lightmaps Intensity");

    // Another agent with the module, and a scene agent without it, get none.
    EXPECT_EQ(InstOf(mRoom->CreateAgent("other", mSceneClass, Vector3(), Quaternion(), false)), nullptr);
    Scene* hall = MakeScene("hall.scene");
    Agent* bare = hall->CreateAgent("hall.scene", StoredSet("bare.prop"), Vector3(), Quaternion(), false);
    EXPECT_EQ(InstOf(bare), nullptr);
    SetKey(bare, "Ambient Color", Color(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(hall->mAmbientColor, Color(0.0f, 0.0f, 0.0f, 1.0f));
    // An inherited scene agent gets none either.
    mAgent->mpNode->RemoveObjData<SceneInstData>(Symbol());
    mAgent->mbReferenced = true;
    SceneInstData::Attach(mAgent, GetModulePropertyHandle(eModuleFile_Scene));
    EXPECT_EQ(InstOf(mAgent), nullptr);
    // Its callbacks left with it.
    EXPECT_FALSE(props->HasKeyCallback(Symbol("Fog Near Plane")));
    SetKey(mAgent, "Fog Near Plane", 3.0f);
    EXPECT_EQ(mRoom->mRenderSettings.mFogNear, 0.0f);
}

TEST_F(SceneKeysTest, ValuesHeldAtSetUpApplyAtOnce) {
    Handle<PropertySet> tinted = ModuleClass("cls_tinted.prop", eModuleFile_Scene, [](PropertySet& set) {
        set.SetKeyValue(Symbol("Fog Far Plane"), 40.0f, true);
        set.SetKeyValue(Symbol("Scene Input Enabled"), false, true);
        set.SetKeyValue(Symbol("Exclude From Save Games"), true, true);
    });
    Scene* hall = MakeScene("hall.scene");
    ASSERT_TRUE(hall->CreateAgent("hall.scene", tinted, Vector3(), Quaternion(), false));
    EXPECT_EQ(hall->mRenderSettings.mFogFar, 40.0f);
    EXPECT_FALSE(hall->mbInputEnabled);
    EXPECT_EQ(hall->mSceneFlags, uint32_t(Scene::eExcludeFromSaveGames));
}

TEST_F(SceneKeysTest, RenderKeysSendTheirBitsOnlyOnChange) {
    RecordingObject object(mRoom);
    struct {
        const char* key;
        float value;
        uint32_t bits;
    } floats[] = {
        {"Fog Near Plane", 0.0f, 0},  // its value already
        {"Fog Near Plane", 2.0f, 0x1},
        {"FX Ambient Occlusion Radius", 3.0f, 0},
        {"Specular Color Multiplier", 2.0f, 0x4},
        {"FX Levels Black Point", 0.2f, 0},
    };
    for (auto& c : floats) EXPECT_EQ(BitsOf(object, c.key, c.value), c.bits) << c.key << " " << c.value;
    EXPECT_EQ(BitsOf(object, "Ambient Color", Color(0.2f, 0.2f, 0.2f, 1.0f)), 0x4u);
    EXPECT_EQ(BitsOf(object, "FX Color Enabled", true), 0x11u);
    EXPECT_EQ(BitsOf(object, "FX Ambient Occlusion Enabled", true), 0x5u);
    EXPECT_EQ(mRoom->mRenderSettings.mLevelsBlack, 0.2f);

    // Many changes in one frame send the bit once.
    mRoom->mRenderDirtyMask = 0;
    object.mRenderDirty.mFlags = 0;
    SetKey(mAgent, "Fog Near Plane", 5.0f);
    object.mRenderDirty.mFlags = 0;
    SetKey(mAgent, "Fog Near Plane", 6.0f);
    EXPECT_EQ(object.mRenderDirty.mFlags, 0u);
    EXPECT_EQ(mRoom->mRenderSettings.mFogNear, 6.0f);
}

TEST_F(SceneKeysTest, AudioSettingsIgnoreNegativesAndOutliveTheScene) {
    SetKey(mAgent, "Scene Audio: Master", 0.5f);
    SetKey(mAgent, "Scene Audio: Master", -1.0f);
    EXPECT_EQ(SceneAudioSettings::Get(SceneAudioSettings::eMaster), 0.5f);
    SetKey(mAgent, "Scene Audio Reverb", SoundReverbPreset{5});
    SetKey(mAgent, "Scene Audio Reverb", SoundReverbPreset{-1});
    EXPECT_EQ(SceneAudioSettings::GetReverbPreset(), 5);
    SetKey(mAgent, "Scene Audio: Music", 0.25f);

    // The queries re-read the key of the first visible scene's scene agent.
    Props(mAgent)->SetKeyValue(Symbol("Scene Audio: Voice"), 0.75f, true); // not delivered yet
    EXPECT_EQ(SceneAudioSettings::GetVoiceVolume(), 0.75f);
    mRoom->SetHidden(true);
    Props(mAgent)->SetKeyValue(Symbol("Scene Audio: Voice"), 0.1f, true);
    EXPECT_EQ(SceneAudioSettings::GetVoiceVolume(), 0.75f);
    mRoom->SetHidden(false);
    PropertySet::ProcessPendingChanges();

    Agent::Destroy(mRoom->FindAgentEntry(Symbol("room.scene"))->mpAgent);
    mRoom->LeaveSceneList();
    EXPECT_EQ(SceneAudioSettings::Get(SceneAudioSettings::eMaster), 0.5f);
    EXPECT_EQ(SceneAudioSettings::GetMusicVolume(), 0.25f);
    EXPECT_EQ(SceneAudioSettings::GetSFXVolume(), 1.0f);
}

TEST(SceneAudioSettings, TheReverbPresetsAreNamedInOrder) {
    const char* const expected[] = {
        "Off",  "Generic", "Padded Cell", "Room",   "Bathroom", "Living Room", "Stone Room",       "Auditorium",
        "Concert Hall",    "Cave",        "Arena",  "Hangar",   "Carpeted Hallway", "Hallway", "Stone Corridor",
        "Alley", "Forest", "City",        "Mountains", "Quarry", "Plain", "Parking Lot", "Sewer Pipe", "Underwater"};
    ASSERT_EQ(int(sizeof(expected) / sizeof(expected[0])), SceneAudioSettings::kReverbPresetCount);
    for (int i = 0; i < SceneAudioSettings::kReverbPresetCount; ++i)
        EXPECT_STREQ(SceneAudioSettings::GetReverbPresetName(i), expected[i]) << i;
    EXPECT_EQ(SceneAudioSettings::GetReverbPresetName(24), nullptr);
    EXPECT_EQ(SceneAudioSettings::GetReverbPresetName(-1), nullptr);
}

TEST_F(SceneKeysTest, WalkBoxesDropTheOldLockBeforeTakingTheNew) {
    Handle<WalkBoxes> first(ResourceAddress("first.wbox")), second(ResourceAddress("second.wbox"));
    SetKey(mAgent, "Walk Boxes", first);
    EXPECT_EQ(first.GetHandleObjectInfo()->GetLockCount(), 1);
    SetKey(mAgent, "Walk Boxes", second);
    EXPECT_EQ(first.GetHandleObjectInfo()->GetLockCount(), 0);
    EXPECT_EQ(second.GetHandleObjectInfo()->GetLockCount(), 1);
    EXPECT_EQ(mRoom->mhWalkBoxes.GetHandleObjectInfo(), second.GetHandleObjectInfo());
    SetKey(mAgent, "Walk Boxes", Handle<WalkBoxes>());
    EXPECT_EQ(second.GetHandleObjectInfo()->GetLockCount(), 0);
}

TEST_F(SceneKeysTest, TheListenerComesFromTheCameraTheSceneOrTheCameraAgent) {
    Agent* ear = mRoom->CreateAgent("ear", Handle<PropertySet>(), Vector3(), Quaternion(), false);
    Agent* lens = mRoom->CreateAgent("lens", Handle<PropertySet>(), Vector3(), Quaternion(), false);
    Agent* mic = mRoom->CreateAgent("mic", Handle<PropertySet>(), Vector3(), Quaternion(), false);
    EXPECT_EQ(mRoom->GetAudioListener().get(), nullptr);

    SetKey(mAgent, "Scene Audio: Listener", String("ear"));
    EXPECT_EQ(mRoom->GetAudioListener().get(), ear);
    Camera camera;
    camera.mpAgent = lens;
    mRoom->SetActiveCamera(&camera);
    EXPECT_EQ(mRoom->GetAudioListener().get(), ear);
    camera.mpAudioListenerOverride = mic;
    EXPECT_EQ(mRoom->GetAudioListener().get(), mic);
    camera.mpAudioListenerOverride = static_cast<Agent*>(nullptr);
    SetKey(mAgent, "Scene Audio: Listener", String("nobody"));
    EXPECT_EQ(mRoom->mpAudioListener.Get(), nullptr);
    EXPECT_EQ(mRoom->GetAudioListener().get(), lens);

    // The scene's listener and origin are weak: they clear when the agent dies.
    SetKey(mAgent, "Scene Audio: Listener", String("ear"));
    SetKey(mAgent, "Scene Audio: Player Origin", String("ear"));
    EXPECT_EQ(mRoom->GetAudioPlayerOrigin().get(), ear);
    Agent::Destroy(mRoom->FindAgentEntry(Symbol("ear"))->mpAgent);
    EXPECT_EQ(mRoom->GetAudioListener().get(), lens);
    EXPECT_EQ(mRoom->GetAudioPlayerOrigin().get(), nullptr);
    mRoom->SetActiveCamera(nullptr);
}

TEST_F(SceneKeysTest, TheCameraFXColourHidesTheScenesWhileOn) {
    RecordingObject object(mRoom);
    SetKey(mAgent, "FX Color Tint", Color(1.0f, 0.0f, 0.0f, 1.0f));
    SetKey(mAgent, "FX Color Opacity", 0.5f);
    EXPECT_FALSE(mRoom->IsFXColorEnabled());
    EXPECT_EQ(mRoom->GetFXColor(), Color(1.0f, 0.0f, 0.0f, 1.0f));

    Camera tinted, plain;
    tinted.mFXColorActive = true;
    tinted.mFXColor = Color(0.0f, 0.0f, 1.0f, 1.0f);
    tinted.mFXColorOpacity = 0.25f;
    mRoom->mRenderDirtyMask = 0;
    object.mRenderDirty.mFlags = 0;
    tinted.SetActive(mRoom, true);
    EXPECT_EQ(object.mRenderDirty.mFlags, 0x11u);
    EXPECT_TRUE(mRoom->IsFXColorEnabled());
    EXPECT_EQ(mRoom->GetFXColor(), Color(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(mRoom->GetFXColorOpacity(), 0.25f);
    // The scene's own tint changes underneath, unseen while the camera's is on.
    SetKey(mAgent, "FX Color Tint", Color(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(mRoom->GetFXColor(), Color(0.0f, 0.0f, 1.0f, 1.0f));

    // A new active camera without a tint gives the scene's back.
    tinted.SetActive(mRoom, false);
    plain.SetActive(mRoom, true);
    EXPECT_FALSE(mRoom->IsFXColorEnabled());
    EXPECT_EQ(mRoom->GetFXColor(), Color(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(mRoom->GetFXColorOpacity(), 0.5f);
    SetKey(mAgent, "FX Color Enabled", true);
    EXPECT_TRUE(mRoom->IsFXColorEnabled());
}

} // namespace
