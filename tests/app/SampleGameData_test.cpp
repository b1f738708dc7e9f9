// The committed sample scene as a game reads it: its name, its records without the
// transient one, and its camera once the scene is active.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/Audio/AudioClock.h"
#include "Platform/Audio/AudioDevice.h"
#include "Platform/Audio/AudioSystem.h"
#include "Tools/SampleGameGenerator/SampleGameData.h"
#include "app/FrameTimer.h"
#include "app/GameEngine.h"
#include "app/ScriptEventRecorder.h"
#include "app/ScriptFamilyTable.h"
#include "app/support/GameFolderCache.h"
#include "app/support/SampleGameRun.h"
#include "core/ConsoleBase.h"
#include "core/Periodic.h"
#include "core/EngineConsole.h"
#include "dialog/DialogLanguageSeam.h"
#include "dialog/DlgClassRegistry.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "renderdevice/K3Texture.h"
#include "resource/PropertySet.h"
#include "text/LanguageResProxy.h"
#include "anim/AgentMovers.h"
#include "anim/AnimationManager.h"
#include "anim/AnimationMixerInstall.h"
#include "movement/Mover.h"
#include "anim/NavCam.h"
#include "anim/PlaybackController.h"
#include "app/TypeRegistration.h"
#include "anim/SingleValue.h"
#include "audio/Sound.h"
#include "audio/SoundSystem.h"
#include "app/EngineAnimation.h"
#include "app/ModuleHooks.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"
#include "scene/RenderObject_Mesh.h"
#include "render/MeshRenderObject.h"
#include "scene/support/SceneFixture.h"
#include "scene/Scene.h"
#include "scene/SceneInstData.h"
#include "scene/SceneMetaClasses.h"
#include "scene/SceneModules.h"
#include "scene/Rollover.h"
#include "scene/Selectable.h"
#include "scene/SelectionModules.h"
#include "scene/Trigger.h"
#include "scene/WalkBoxes.h"
#include "stream/DataStreamFile.h"
#include "text/LanguageDB.h"
#include "text/LanguageRes.h"
#include "text/LanguageResource.h"
#include "chore/Chore.h"
#include "chore/ChoreMetaClasses.h"
#include "movement/WalkAnimator.h"
#include "text/RenderObject_Text.h"
#include "script/ScriptEngineHost.h"
#include "script/ScriptManager.h"

namespace {

// The generator takes one folder; an option it does not know (or a wrong count) gets the
// usage line and 2, and writes nothing.
TEST(SampleGameData, TheGeneratorRefusesOptionsWithTheUsageLine) {
    const std::vector<std::vector<std::string>> refused = {{"--help"}, {"-h"}, {"-"}, {}, {"a", "b"}};
    for (const std::vector<std::string>& args : refused) {
        std::vector<std::string> own = {"SampleGameGenerator"};
        own.insert(own.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : own) argv.push_back(a.data());
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(RunSampleGameGenerator(int(argv.size()), argv.data()), 2) << own.size();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "usage: SampleGameGenerator <folder>\n");
        for (const std::string& a : args) EXPECT_FALSE(std::filesystem::exists(a)) << a;
    }
}

TEST(SampleGameData, TheToneIsAHalfSecondOf1kHzAs48kHz16BitMonoPcm) {
    std::ifstream in(std::string(GE_SOURCE_DIR) + "/data/sample_tone.wav", std::ios::binary);
    ASSERT_TRUE(in);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(b.size(), 44u + 48000u);
    auto u32 = [&](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24; };
    auto u16 = [&](size_t at) { return uint16_t(b[at] | b[at + 1] << 8); };
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1);      // PCM
    EXPECT_EQ(u16(22), 1);      // mono
    EXPECT_EQ(u32(24), 48000u); // rate
    EXPECT_EQ(u16(34), 16);     // bits
    EXPECT_EQ(u32(40), 48000u); // 24000 samples
    const std::vector<int16_t> tone = SampleToneSamples();
    ASSERT_EQ(tone.size(), 24000u);
    // 48 samples a period: zero, the crest a quarter in, the trough three quarters in.
    EXPECT_EQ(tone[0], 0);
    EXPECT_EQ(tone[12], 16000);
    EXPECT_EQ(tone[36], -16000);
    EXPECT_EQ(tone[48 * 100 + 12], 16000);
    for (size_t n = 0; n < tone.size(); ++n)
        ASSERT_EQ(int16_t(u16(44 + 2 * n)), tone[n]) << n;
}

TEST(SampleGameData, TheSampleSceneReadsWithoutItsTransientRecord) {
    const std::string path = std::string(GE_SOURCE_DIR) + "/data/sample_room.scene";
    ASSERT_TRUE(std::filesystem::exists(path));
    auto* cache = new ObjCacheMgr;
    {
        Scene scene;
        Ptr<DataStream> file = DataStreamFile::Open(path, 1, 2);
        MetaStream s;
        ASSERT_TRUE(file && s.Open(file, MetaStream::eMode_Read, 0));
        ASSERT_NE(Meta::PerformOperation(&scene, GetMetaClassDescription<Scene>(), nullptr, MetaOperation_Serialize, &s),
                  eMetaOp_Fail);
        EXPECT_EQ(scene.mName, "sample_room.scene");
        std::string names;
        for (Scene::AgentInfo* i = scene.mAgentList.GetHead(); i; i = Scene::AgentList::Next(i))
            names += std::string(i->mAgentName.c_str()) + ";";
        EXPECT_EQ(names, "sample_room.scene;crate;light_key;light_sun;cam_main;floor;hero;door;cam_nav;title;caption;");
        Scene::AgentInfo* crate = scene.FindAgentEntry(Symbol("crate"));
        ASSERT_TRUE(crate);
        ASSERT_EQ(crate->mAgentSceneProps.GetParentList().size(), 1u);
        EXPECT_EQ(crate->mAgentSceneProps.GetParentList()[0].GetObjectName(), Symbol("cls_prop.prop"));
        Vector3 start;
        EXPECT_TRUE(crate->mAgentSceneProps.GetKeyValue(Symbol("Scene: Start Position"), start, false));
        EXPECT_EQ(start, Vector3(1.0f, 0.0f, 2.0f));
        scene.ClearAgentInfos();
    }
    cache->ClearAllKeepLoaded();
    cache->Flush();
    delete cache;
}

// Reads a committed file of data/ into obj; false when it does not read.
bool SampleDataRead(const char* name, void* obj, MetaClassDescription* desc) {
    Ptr<DataStream> file = DataStreamFile::Open(std::string(GE_SOURCE_DIR) + "/data/" + name, 1, 2);
    MetaStream s;
    if (!file || !s.Open(file, MetaStream::eMode_Read, 0)) return false;
    return Meta::PerformOperation(obj, desc, nullptr, MetaOperation_Serialize, &s) == eMetaOp_Succeed;
}

TEST(SampleGameData, TwoLanguageDatabasesOfThreeLinesOneSilentAndTheProjectChoosesEnglish) {
    auto* cache = new ObjCacheMgr;
    {
        for (const char* language : {"english", "german"}) {
            SCOPED_TRACE(language);
            const std::string name = std::string(language) + ".langdb";
            LanguageDatabase db;
            ASSERT_TRUE(SampleDataRead(name.c_str(), &db, GetMetaClassDescription<LanguageDatabase>()));
            EXPECT_EQ(db.mName, name);
            ASSERT_EQ(db.mLanguageResources.size(), 3u);
            for (int32_t id = 1; id <= 3; ++id) {
                LanguageResource* line = db.FindResource(id);
                ASSERT_TRUE(line);
                EXPECT_EQ(line->GetResourceName(), Symbol(std::string_view(std::to_string(id) + ".langres")));
                EXPECT_EQ(line->mFlags.Test(LanguageResource::eIsSilent), id == 2) << id;
                EXPECT_FALSE(line->GetText().empty());
            }
            EXPECT_EQ(db.FindResource(2)->GetText(), "Hm. {silent 2.5}");
        }
        PropertySet project;
        ASSERT_TRUE(SampleDataRead("project.prop", &project, GetMetaClassDescription<PropertySet>()));
        String database;
        EXPECT_TRUE(project.GetKeyValue(Symbol("Game Language Database"), database, false));
        EXPECT_EQ(database, "english.langdb");
    }
    cache->ClearAllKeepLoaded();
    cache->Flush();
    delete cache;
}

TEST(SampleGameData, TheHeroSpeaksTheFirstLineOfTheLineDatabaseInItsOwnChore) {
    RegisterChoreMetaClasses();
    auto* cache = new ObjCacheMgr;
    {
        LanguageDB db;
        ASSERT_TRUE(SampleDataRead("lines_english.landb", &db, GetMetaClassDescription<LanguageDB>()));
        EXPECT_EQ(db.miUniqueID, 1);
        ASSERT_EQ(db.mLanguageResources.size(), 2u);
        LanguageRes* first = db.FindResByID(MakeLanguageResID(0, 1, 1));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->mResName, Symbol("hero_hello.lang"));
        EXPECT_TRUE(first->mFlags.Test(LanguageRes::eNoAnim));
        EXPECT_FALSE(first->mFlags.Test(LanguageRes::eIsSilent | LanguageRes::eHideSubtitles));
        ASSERT_EQ(first->mLocalData.GetSize(), 1);
        EXPECT_EQ(first->mLocalData[0].mPrefix, "HERO");
        EXPECT_EQ(first->mLocalData[0].mText, "[cheerful] Hello, room!");
        EXPECT_EQ(first->mLocalData[0].mLocalInfo.GetLanguageId(), 1) << "English";
        EXPECT_EQ(db.FindResByName(Symbol("hero_hello.lang")), first) << "the chore names it";

        Chore chore;
        ASSERT_TRUE(SampleDataRead("hero_hello.chore", &chore, GetMetaClassDescription<Chore>()));
        EXPECT_EQ(chore.mLength, 2.5f);
        ASSERT_EQ(chore.mAgents.GetSize(), 1);
        EXPECT_EQ(chore.mAgents[0]->mAgentName, "hero");
        ASSERT_EQ(chore.mAgents[0]->GetNumResources(), 1);
        ChoreResource* line = chore.GetResource(chore.mAgents[0]->GetResourceIndex(0));
        ASSERT_TRUE(line);
        EXPECT_EQ(line->mResName, Symbol("hero_hello.lang"));
        EXPECT_EQ(line->mhObject.GetObjectClass(), GetMetaClassDescription<LanguageRes>());
        ASSERT_EQ(line->mBlocks.GetSize(), 1) << "one block: the whole chore";
        EXPECT_EQ(line->mBlocks[0].mStartTime, 0.0f);
        EXPECT_EQ(line->mBlocks[0].mEndTime, 2.5f);
    }
    cache->ClearAllKeepLoaded();
    cache->Flush();
    delete cache;
}

TEST(SampleGameData, TheChoicePresentationFileCarriesItsTwoEmptyDefaults) {
    auto* cache = new ObjCacheMgr;
    {
        // The value groups are found by their types' names.
        GetMetaClassDescription<LanguageResProxy>();
        GetMetaClassDescription<Handle<K3Texture>>();
        PropertySet presentation;
        ASSERT_TRUE(SampleDataRead("module_dlg_choice_presentation.prop", &presentation,
                                   GetMetaClassDescription<PropertySet>()));
        Set<Symbol> keys;
        presentation.GetKeys(keys, false);
        EXPECT_EQ(keys.size(), 2u);
        LanguageResProxy text(3);
        EXPECT_TRUE(presentation.GetKeyValue(Symbol("Choice Display Text"), text, false));
        EXPECT_EQ(text.GetID(), LanguageResProxy().GetID());
        Handle<K3Texture> icon;
        EXPECT_TRUE(presentation.GetKeyValue(Symbol("Choice Icon"), icon, false));
        EXPECT_TRUE(icon.IsEmpty());
    }
    cache->ClearAllKeepLoaded();
    cache->Flush();
    delete cache;
}

// The committed data folder mounted beside the fixture's memory location.
class SampleRoom : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        Ptr<ResourceConcreteLocation> data = ResourceConcreteLocation_Directory::FindOrCreate(
            Symbol("<SampleData>/"), String(GE_SOURCE_DIR) + "/data/", false);
        ASSERT_TRUE(data);
        ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("SampleData"), 0, Ptr<ResourceLogicalLocation>(data)));
        InstallEngineModuleHooks();
        InitModulePropertyHandles(nullptr);
    }
    void TearDown() override {
        mRoom = Handle<Scene>();
        SetModuleAttachHook(eAttach_Camera, nullptr);
        SetModuleAttachHook(eAttach_NavCam, nullptr);
        SetModuleAttachHook(eAttach_WalkAnimator, nullptr);
        SetCameraHost(nullptr);
        RemoveDialogLanguageSeam();
        ShutdownModulePropertyHandles();
        // The hero's walk animator killed its controllers with the scene's agents.
        PlaybackController::CollectReleased();
        SceneFixture::TearDown();
    }
    // Activation as far as cameras go: the base layer, every record's agent, the set-up
    // pass. Null when the scene does not load or an agent cannot be made.
    Scene* OpenAsFarAsCameras() {
        mRoom = Handle<Scene>(ResourceAddress("sample_room.scene"));
        Scene* scene = mRoom.GetObject();
        if (!scene || !scene->EnterSceneList()) return nullptr;
        scene->PushCameraLayer(scene->mName, 0);
        for (Scene::AgentInfo* info = scene->mAgentList.GetHead(); info; info = Scene::AgentList::Next(info))
            if (!scene->CreateAgentFromInfo(info)) return nullptr;
        Agent::ProcessPendingSetups();
        return scene;
    }
    static void Close(Scene* scene) {
        scene->DestroyAgents();
        scene->DestroyCameraLayers();
        scene->LeaveSceneList();
    }

    Handle<Scene> mRoom;
};

TEST_F(SampleRoom, ActivatedItIsSeenThroughItsPushedCamera) {
    Scene* scene = OpenAsFarAsCameras();
    ASSERT_TRUE(scene);

    Agent* cam = Agent::FindByName(Symbol("cam_main"));
    ASSERT_TRUE(cam);
    Camera* camera = cam->mpNode->GetObjData<Camera>(Symbol(), false);
    ASSERT_TRUE(camera);
    EXPECT_EQ(scene->GetActiveCamera(), camera);
    EXPECT_TRUE(camera->mbActive);
    EXPECT_EQ(camera->mHFOV, 60.0f);
    EXPECT_EQ(camera->GetTransform().mTrans, Vector3(0.0f, 1.6f, -6.0f));

    Close(scene);
}

// The room's title: a text agent showing "Sample Room" in the sample font, centred on its
// anchor, at twice the font's size (the picture test draws it).
TEST_F(SampleRoom, ItsTitleShowsSampleRoomInTheSampleFont) {
    Scene* scene = OpenAsFarAsCameras();
    ASSERT_TRUE(scene);
    Agent* title = Agent::FindByName(Symbol("title"));
    ASSERT_TRUE(title && title->mpNode);
    RenderObject_Text* text = title->mpNode->GetObjData<RenderObject_Text>(Symbol(), false);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->GetDisplayText(), "Sample Room");
    EXPECT_EQ(text->mhFont.GetObjectName(), Symbol("sample.font"));
    EXPECT_TRUE(text->mFlags & TextLayout::kCentered);
    EXPECT_EQ(text->mScale, 2.0f);
    Close(scene);
}

// A hero class naming a shadow and an eye target: the walk animator makes both agents during
// the set-up pass that sets the hero up, and the next pass sets them up.
TEST_F(SampleRoom, HelperAgentsMadeWhileSettingUpAreSetUpByTheNextPass) {
    Handle<PropertySet> hero(ResourceAddress("cls_hero.prop"));
    PropertySet* cls = hero.GetObject();
    ASSERT_TRUE(cls);
    cls->SetKeyValue(Symbol("Shadow Properties"), Handle<PropertySet>(ResourceAddress("cls_prop.prop")), true);
    cls->SetKeyValue(Symbol("Eye Look-At Properties"), Handle<PropertySet>(ResourceAddress("cls_prop.prop")), true);
    Scene* scene = OpenAsFarAsCameras();
    ASSERT_TRUE(scene);
    Agent* agent = Agent::FindByName(Symbol("hero"));
    ASSERT_TRUE(agent);
    // Agents of other test files may wait too (their scenes are not active).
    auto waiting = [] {
        std::string names;
        for (Agent* a = Agent::GetWaitingAgents().GetHead(); a; a = Agent::SetupList::Next(a))
            names += std::string(a->mName.c_str()) + ";";
        return names;
    };
    for (const char* name : {"hero_shadow", "obj_lookAthero"}) {
        SCOPED_TRACE(name);
        Agent* made = Agent::FindByName(Symbol(name));
        ASSERT_TRUE(made);
        EXPECT_EQ(made->mpNode->GetParent(), agent->mpNode);
        EXPECT_NE(waiting().find(std::string(name) + ";"), std::string::npos) << "made during the pass, it waits";
    }
    Agent::ProcessPendingSetups();
    EXPECT_EQ(waiting().find("hero_shadow;"), std::string::npos);
    EXPECT_EQ(waiting().find("obj_lookAthero;"), std::string::npos);
    Close(scene);
}

// The committed data mounted as a game folder, its sample scene opened with the scene
// folder's modules.
class SampleSceneActivated : public test::GameFolderCache {
protected:
    void SetUp() override {
        mMountAtSetUp = false;
        GameFolderCache::SetUp();
        // As the engine does at start: stored keys of the scene types read from the first file.
        RegisterSceneMetaClasses();
        for (const auto& entry : std::filesystem::directory_iterator(std::string(GE_SOURCE_DIR) + "/data"))
            std::filesystem::copy(entry.path(), mFolder / entry.path().filename());
        MountFolder();
        InitModulePropertyHandles(nullptr);
        InstallSceneModules();
        InstallSelectionModules();
        mScene = Handle<Scene>(ResourceAddress("sample_room.scene"));
        Scene* scene = mScene.GetObject();
        ASSERT_TRUE(scene);
        for (Scene::AgentInfo* i = scene->mAgentList.GetHead(); i; i = Scene::AgentList::Next(i))
            scene->CreateAgentFromInfo(i);
        scene->EnterSceneList();
        Agent::ProcessPendingSetups();
    }
    void TearDown() override {
        if (Scene* scene = mScene.GetObject()) {
            scene->DestroyAgents();
            scene->LeaveSceneList();
        }
        mScene.Clear();
        UninstallSelectionModules();
        for (int s = 0; s < kModuleAttachStepCount; ++s) SetModuleAttachHook(s, nullptr);
        ShutdownModulePropertyHandles();
        GameFolderCache::TearDown();
    }

    Handle<Scene> mScene;
};

TEST_F(SampleSceneActivated, ItsLightsShareTheDefaultGroupAndOneShadowLayer) {
    Scene* scene = mScene.GetObject();
    ASSERT_TRUE(scene);
    Agent* sceneAgent = scene->GetSceneAgent();
    ASSERT_TRUE(sceneAgent);
    EXPECT_TRUE(sceneAgent->mpNode->GetObjData<SceneInstData>(Symbol(), false));

    Agent* key = Agent::FindByName(Symbol("light_key"));
    Agent* sun = Agent::FindByName(Symbol("light_sun"));
    ASSERT_TRUE(key && sun);
    LightInstance* keyLight = key->mpNode->GetObjData<LightInstance>(Symbol(), false);
    LightInstance* sunLight = sun->mpNode->GetObjData<LightInstance>(Symbol(), false);
    ASSERT_TRUE(keyLight && sunLight);
    EXPECT_EQ(keyLight->mLightType.mLightType, LightType::ePoint);
    EXPECT_EQ(sunLight->mLightType.mLightType, LightType::eDirectionalShadows);
    // The sun shines down at 45 degrees, away from cam_main (at z -6) and to its right: the
    // hero's shadow falls on the floor beside and behind the hero.
    const Vector3 sunDirection = sunLight->GetDirection();
    EXPECT_NEAR(sunDirection.x, 0.5f, 1e-5f);
    EXPECT_NEAR(sunDirection.y, -0.70710678f, 1e-5f);
    EXPECT_NEAR(sunDirection.z, 0.5f, 1e-5f);
    EXPECT_EQ(scene->GetLightInstances().GetCount(), 2);

    LightGroup* group = scene->GetLightGroup(Symbol("default"), false);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->mLights.size(), 2u);
    EXPECT_TRUE(group->HasLight(keyLight));
    EXPECT_TRUE(group->HasLight(sunLight));
    ASSERT_TRUE(scene->HasShadowLayers());
    EXPECT_EQ(scene->GetShadowLayers().size(), 1u);
    EXPECT_EQ(group->mShadowChannelMask, 1u);
}

// The event frames of the program's script event recorder, as text.
struct OpenEvents : ScriptEventRecorder {
    std::vector<std::string> lines;
    void Begin(const char* source, int line) override { lines.push_back(std::string(source) + ":" + std::to_string(line)); }
    void AddSymbolItem(const Symbol& key, const Symbol& value, int severity, uint32_t flags) override {
        lines.push_back(Text(key) + " " + (value == Symbol("sample_room.scene") ? "sample_room.scene" : "?") + " " +
                        std::to_string(severity) + " " + std::to_string(flags));
    }
    void AddInt64Item(const Symbol& key, int64_t value, int severity, uint32_t flags) override {
        lines.push_back(Text(key) + " " + std::to_string(value) + " " + std::to_string(severity) + " " +
                        std::to_string(flags));
    }
    void End() override { lines.push_back("end"); }
    static std::string Text(const Symbol& key) {
        for (const char* name : {"Time", "Scene Open"})
            if (key == Symbol(name)) return name;
        return "?";
    }
};

// The game as it starts: "_boot.lua" opens the sample room, and the room's start script
// runs once the frame's scene step has opened it.
class SampleGameOpened : public test::GameFolderCache {
protected:
    void SetUp() override {
        InstallScriptFamilyTable(); // before the first script state builds the lists
        mMountAtSetUp = false;
        GameFolderCache::SetUp();
        RegisterMetaClassDescriptions(); // as the program does at start: meshes, textures
        RegisterSceneMetaClasses();
        RegisterDlgGraphClasses(); // the boot script loads the sample dialog graph
        for (const auto& entry : std::filesystem::directory_iterator(std::string(GE_SOURCE_DIR) + "/data"))
            std::filesystem::copy(entry.path(), mFolder / entry.path().filename());
        MountFolder();
        InstallEngineModuleHooks();
        InitModulePropertyHandles(nullptr);
        ASSERT_TRUE(CreateEngineConsole(false));
        SetScriptEngineHost(&mHost);
        ScriptManager::Initialize(false, false);
    }
    void TearDown() override {
        Scene::RemoveAll();
        ScriptManager::Shutdown();
        // The room's tone never ended (no frames ran): its sound lets go of its data and
        // controller, as a finished one does.
        for (Sound* sound = Sound::GetList().GetHead(); sound; sound = Sound::List::Next(sound)) sound->Release();
        PlaybackController::CollectReleased();
        SetScriptEngineHost(nullptr);
        DestroyEngineConsole();
        for (int s = 0; s < kModuleAttachStepCount; ++s) SetModuleAttachHook(s, nullptr);
        SetCameraHost(nullptr);
        ShutdownModulePropertyHandles();
        ClearDlgGraphClasses();
        GameFolderCache::TearDown();
    }
    std::vector<std::string> Output() {
        std::vector<std::string> out;
        ConsoleBase* c = GetEngineConsole();
        for (size_t i = 0; i < c->GetLineCount(); ++i)
            if (c->GetLine(i).mChannel == "ScriptOutput") out.push_back(c->GetLine(i).mText);
        return out;
    }

    ScriptEngineHostStandIn mHost;
};

TEST_F(SampleGameOpened, TheBootScriptOpensTheRoomWhoseStartScriptListsItAndQuits) {
    StartAnimationSystem(); // as the engine does at start-up: the hero's mover mixes its walk
    ASSERT_TRUE(ScriptManager::RunScript("_boot.lua"));
    EXPECT_FALSE(mHost.mQuitRequested) << "the room opens at the next scene step";
    OpenEvents events;
    SetScriptEventRecorder(&events);
    const uint32_t frame = GameEngine::GetCacheFrameNumber();
    Scene::ProcessPendingScenes();
    SetScriptEventRecorder(nullptr);
    // The open's event frame, in whole seconds of the engine's running time.
    const std::string seconds = std::to_string(int64_t(FrameTimer::GetTotalGameTimeD()));
    EXPECT_EQ(events.lines, (std::vector<std::string>{"Engine/GameEngine/Scene:543", "Time " + seconds + " 10 2",
                                                      "Scene Open sample_room.scene 10 0", "end"}));
    EXPECT_EQ(GameEngine::GetCacheFrameNumber(), frame + 1);

    Scene* room = Scene::FindByName(Symbol("sample_room.scene"));
    ASSERT_TRUE(room);
    EXPECT_TRUE(room->mbActive);
    Camera* camera = room->GetActiveCamera();
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->mpAgent.get(), Agent::FindByName(Symbol("cam_main")));
    EXPECT_EQ(Agent::FindByName(Symbol("tmp_marker")), nullptr);
    // The scene agent names the floor, loaded with its quads as triangles and its derived data.
    WalkBoxes* floor = room->mhWalkBoxes.GetObject();
    ASSERT_TRUE(floor);
    EXPECT_EQ(room->mhWalkBoxes.GetObjectName(), Symbol("sample.wbox"));
    ASSERT_EQ(floor->mTris.GetSize(), 7);
    EXPECT_EQ(floor->mTris[3].mMaxRadius, 100000.0f);
    EXPECT_EQ(Output(),
              (std::vector<std::string>{"Sample game booted", "Dialog: sample.dlog",
                                        "Agents: sample_room.scene, crate, light_key, light_sun, cam_main, floor, hero, door, cam_nav, title, caption",
                                        "Camera: cam_main", "0.50 0.00 0.50", "hero", "Path: 3.82"}));
    // It picked the hero at the hero's place on screen, then sent the hero walking round the
    // floor's inner corner to the door. Every frame the hero stands on the floor, never over
    // its gap (x 0 to 2, z 2 to 4); the door's trigger fires once the boxes meet.
    EXPECT_FALSE(mHost.mQuitRequested);
    Agent* hero = Agent::FindByName(Symbol("hero"));
    ASSERT_TRUE(hero);
    int frames = 0;
    for (; frames < 200 && !mHost.mQuitRequested; ++frames) {
        mHost.mFrameTime = 1.0f / 30.0f;
        PlaybackController::UpdateAll(mHost.mFrameTime, mHost.mFrameTime);
        Mover::UpdateAll();
        Trigger::UpdateAll();
        Periodic::UpdateAll();
        const Vector3 at = hero->GetWorldPos();
        EXPECT_FALSE(at.x < 1.99f && at.z > 2.01f) << "over the gap at frame " << frames << ": " << at.x << " " << at.z;
        EXPECT_TRUE(at.x > -0.01f && at.x < 4.01f && at.z > -0.01f && at.z < 4.01f) << "off the floor";
    }
    EXPECT_TRUE(mHost.mQuitRequested);
    EXPECT_GT(frames, 60) << "the hero walked; it was not placed";
    const std::vector<std::string> out = Output();
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], "hero entered door (1)");
    float x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(out.back().c_str(), "hero at %f %f %f", &x, &y, &z), 3) << out.back();
    EXPECT_GT(x, 2.0f);
    EXPECT_GT(z, 2.0f);
}

// The hero draws its box: one mesh object under the empty name whose base instance is set
// up from "hero.d3dmesh", and, prepared for drawing, its one diffuse texture in the
// "default" light group.
TEST_F(SampleGameOpened, TheHeroDrawsItsTexturedBox) {
    ASSERT_TRUE(ScriptManager::RunScript("_boot.lua"));
    Scene::ProcessPendingScenes();
    Agent* hero = Agent::FindByName(Symbol("hero"));
    ASSERT_TRUE(hero && hero->mpNode);
    RenderObject_Mesh* object = hero->mpNode->GetObjData<RenderObject_Mesh>(Symbol(), false);
    ASSERT_TRUE(object);
    MeshRenderObject::PrepareToDraw(*object);
    const RenderMeshInstance& base = object->mBaseMeshInstance;
    EXPECT_EQ(base.mhD3DMesh.GetObjectName(), Symbol("hero.d3dmesh"));
    ASSERT_TRUE(base.mbSetUp);
    ASSERT_EQ(base.mTriangleSets.GetSize(), 1);
    EXPECT_EQ(object->mMeshInstanceList.GetSize(), 0);
    D3DMesh* mesh = base.mhD3DMesh.GetObject();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->mTriangleSets[0].mNumPrimitives, 12);
    EXPECT_EQ(object->mLocalBoundingBox.mMax.y, 1.8f);
    ASSERT_EQ(object->mTextureInstances[D3DMesh::eMeshTexDiffuse].GetSize(), 1);
    const RenderTextureInstance& diffuse = object->mTextureInstances[D3DMesh::eMeshTexDiffuse][0];
    EXPECT_EQ(diffuse.mhTexture.GetObjectName(), Symbol("hero.d3dtx"));
    EXPECT_EQ(diffuse.mLightGroupName, Symbol("default"));
    for (int32_t kind = 1; kind < D3DMesh::kTextureKindCount; ++kind)
        EXPECT_EQ(object->mTextureInstances[kind].GetSize(), 0) << kind;
    ASSERT_EQ(object->mLightGroupInstances.GetSize(), 1);
    EXPECT_EQ(object->mLightGroupInstances[0].mGroupName, Symbol("default"));
}

// The same game with the sound system writing its mix to a WAV file on a manual clock that
// each frame advances by its 1/60 s: the room's tone is in the file sample for sample.
plat::AudioManualClock gSampleToneClock;
std::string gSampleToneWavPath;

test::SampleToneStandInDevice gSampleToneDevice;

void SampleToneWavOutput(plat::AudioSystem* system) {
    system->setOutputDevice(&gSampleToneDevice);
    system->setOutputWavFile(gSampleToneWavPath.c_str());
    system->setOutputClock(&gSampleToneClock);
}

TEST_F(SampleGameOpened, TheRoomsToneIsMixedSampleForSampleUntilItsControllerCompletes) {
    gSampleToneWavPath = (mFolder / "tone_mix.wav").string();
    SoundSystem::ResetForTest();
    SoundSystem::SetSetupForTest(&SampleToneWavOutput);
    ASSERT_TRUE(SoundSystem::Initialize());
    StartAnimationSystem();
    ASSERT_TRUE(ScriptManager::RunScript("_boot.lua"));
    Scene::ProcessPendingScenes();
    int frames = 0;
    for (; frames < 600 && !mHost.mQuitRequested; ++frames) {
        mHost.mFrameTime = 1.0f / 60.0f;
        gSampleToneClock.Advance(16666667);
        SoundSystem::Update();
        PlaybackController::UpdateAll(mHost.mFrameTime, mHost.mFrameTime);
        Mover::UpdateAll();
        Trigger::UpdateAll();
        Periodic::UpdateAll();
    }
    EXPECT_TRUE(mHost.mQuitRequested);
    const std::vector<std::string> out = Output();
    EXPECT_NE(std::find(out.begin(), out.end(), "Tone completed"), out.end());
    SoundSystem::ResetForTest(); // completes the file

    std::ifstream in(gSampleToneWavPath, std::ios::binary);
    ASSERT_TRUE(in);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t data = 12;
    while (data + 8 <= b.size() && std::string(b.begin() + data, b.begin() + data + 4) != "data")
        data += 8 + (size_t(b[data + 4]) | size_t(b[data + 5]) << 8 | size_t(b[data + 6]) << 16 | size_t(b[data + 7]) << 24);
    ASSERT_LT(data + 8, b.size());
    std::vector<int16_t> stereo;
    for (size_t at = data + 8; at + 2 <= b.size(); at += 2) stereo.push_back(int16_t(b[at] | b[at + 1] << 8));
    ASSERT_GT(stereo.size() / 2, size_t(48000 * 2)) << "the walk to the door lasts seconds";
    const test::SampleToneSpan span = test::FindSampleTone(stereo);
    ASSERT_TRUE(span.heard) << "nothing was heard";
    // A completed controller cuts its channel: at most a frame (800 samples) may be missing.
    EXPECT_GE(span.matched, SampleToneSamples().size() - 800) << "from " << span.start;
    EXPECT_EQ(span.loudAfter, 0u) << "silence after the tone";
}

TEST_F(SampleSceneActivated, PropsAreSelectableAndTheDoorIsATrigger) {
    Agent* crate = Agent::FindByName(Symbol("crate"));
    Agent* hero = Agent::FindByName(Symbol("hero"));
    Agent* door = Agent::FindByName(Symbol("door"));
    ASSERT_TRUE(crate && hero && door);
    for (Agent* prop : {crate, hero}) {
        SCOPED_TRACE(prop->mName);
        Selectable* selectable = Selectable::Get(prop);
        ASSERT_TRUE(selectable);
        EXPECT_TRUE(selectable->mbGameSelectable);
        EXPECT_EQ(selectable->mBoundingBox, BoundingBox(Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f)));
        EXPECT_TRUE(Rollover::Get(prop, false));
        String text;
        Handle<PropertySet> props;
        ASSERT_TRUE(prop->GetProperties(props).GetObject()->GetKeyValue(Symbol("Rollover Text"), text, true));
        EXPECT_EQ(text, "A wooden crate");
    }
    EXPECT_EQ(hero->GetWorldPos(), Vector3(0.5f, 0.0f, 0.5f));
    Trigger* trigger = Trigger::Get(door);
    ASSERT_TRUE(trigger);
    EXPECT_EQ(trigger->mEnteredCallback, "OnDoorEntered");
    EXPECT_TRUE(trigger->mbEnabled);
    EXPECT_EQ(door->GetWorldPos(), Vector3(2.5f, 0.0f, 3.6f));
    ASSERT_TRUE(Selectable::Get(door));
    EXPECT_FALSE(Selectable::Get(door)->mbGameSelectable);
    // Apart, then the hero walks into the door.
    Trigger::UpdateAll();
    EXPECT_TRUE(trigger->mInside.empty());
    hero->mpNode->mLocalXform.mTrans = Vector3(2.5f, 0.0f, 3.6f);
    hero->mpNode->InvalidateWorldTransform();
    Trigger::UpdateAll();
    EXPECT_TRUE(trigger->IsInside(Selectable::Get(hero)));
}

// The navigation camera of the sample scene looks at "hero" once it is the scene's camera.
TEST_F(SampleRoom, TheEngineHooksRebuildWalkBoxes) {
    WalkBoxes box;
    ASSERT_EQ(box.AddTri(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1)), 0);
    WalkBoxes::SetUpdateHook(nullptr);
    EXPECT_EQ(box.mTris[0].mMaxRadius, 100000.0f);
    EXPECT_EQ(box.mTris[0].mEdgeInfo[1].mV1, 1);
    EXPECT_FALSE(box.mNormals.IsEmpty());
}

// The language code gets the dialog layer's answers (older dialog resource texts).
TEST_F(SampleRoom, TheEngineHooksInstallTheDialogLanguageSeam) {
    EXPECT_NE(dynamic_cast<DialogLanguageSeam*>(&GetLanguageDialogSeam()), nullptr);
}

// The hero stands and walks with its walk animator; root motion applied to it moves it
// through the program's animation targets and mover step.
TEST_F(SampleRoom, TheHeroStandsAndWalksWithTheProgramsMovementSteps) {
    StartAnimationSystem();
    ScriptEngineHostStandIn host;
    SetScriptEngineHost(&host);
    Scene* scene = OpenAsFarAsCameras();
    ASSERT_TRUE(scene);
    Agent* hero = Agent::FindByName(Symbol("hero"));
    ASSERT_TRUE(hero);
    WalkAnimator* walk = hero->mpNode->GetObjData<WalkAnimator>(Symbol(), false);
    ASSERT_TRUE(walk && walk->mpIdleController && walk->mpForwardController);
    EXPECT_EQ(walk->mpIdleController->GetName(), Symbol("hero_idle.anm"));
    EXPECT_TRUE(walk->mpIdleController->HasFlags(PlaybackController::eActive));
    EXPECT_EQ(walk->mpRelativeNodeValue.get(), nullptr) << "stored without its values";

    EngineAnimation animation;
    host.mFrameTime = 0.1f;
    hero->mpNode->mLocalXform.mTrans = Vector3(0.0f, 0.0f, 0.2f); // moved by the test
    hero->mpNode->InvalidateWorldTransform();
    animation.UpdateWalkAnimators(0.1f);
    EXPECT_NEAR(walk->mpForwardController->GetTime(), 0.1f, 1e-5f) << "the plain frame time";
    EXPECT_GT(walk->mpForwardController->GetEffectiveContribution(), 0.0f);

    // Root motion through the animation manager's mover target.
    Animation drift;
    drift.mLength = 1.0f;
    auto* velocity = static_cast<SingleValue<Transform>*>(GetMetaClassDescription<SingleValue<Transform>>()->NewObject());
    velocity->SetName(Symbol("relativeNode"));
    velocity->SetFlagsHighByte(4);
    velocity->SetValue(Transform(Quaternion(), Vector3(0.0f, 0.0f, 1.0f)));
    ASSERT_TRUE(drift.AddValue(velocity));
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetLength(1.0f);
    controller->SetFlags(PlaybackController::eLooping);
    AnimationManager* manager = hero->mpNode->GetObjData<AnimationManager>(Symbol(), true);
    manager->mpAgent = hero;
    manager->ApplyAnimation(controller.get(), &drift, AnimationManager::eTargetMover);
    controller->Play();
    Mover* mover = hero->mpNode->GetObjData<Mover>(Symbol(), false);
    ASSERT_TRUE(mover);
    GetAgentMovers().Update(*hero, 0.0f); // takes the test's move over
    animation.UpdateMovers(0.1f);
    GetAgentMovers().Update(*hero, 0.0f); // within the frame: no second step
    EXPECT_NEAR(hero->mpNode->mLocalXform.mTrans.z, 0.3f, 1e-5f);
    controller->Kill();
    controller = nullptr;
    Close(scene);
    SetScriptEngineHost(nullptr);
}

TEST_F(SampleRoom, TheNavigationCameraFacesTheHeroOnceActive) {
    Scene* scene = OpenAsFarAsCameras();
    ASSERT_TRUE(scene);

    Agent* nav = Agent::FindByName(Symbol("cam_nav"));
    Agent* hero = Agent::FindByName(Symbol("hero"));
    ASSERT_TRUE(nav && hero);
    NavCam* navCam = nav->mpNode->GetObjData<NavCam>(Symbol(), false);
    Camera* camera = nav->mpNode->GetObjData<Camera>(Symbol(), false);
    ASSERT_TRUE(navCam && camera);
    // What CameraActivate("cam_nav") does to the scene.
    scene->SetCamera(camera);
    ASSERT_EQ(scene->GetActiveCamera(), camera);
    NavCam::UpdateAll();
    EXPECT_FALSE(navCam->mbResetPending) << "the step jumped";
    const Transform& goal = navCam->mpTransformValue->mValue;
    EXPECT_EQ(goal.mTrans, Vector3(3.0f, 1.6f, -4.0f));
    const Vector3 toHero = hero->GetWorldPos() + Vector3(0, 0, 0.5f) - goal.mTrans;
    const Vector3 facing = QuaternionRotateVector(Vector3(0, 0, 1), goal.mRot);
    EXPECT_NEAR(Dot(facing, toHero / toHero.Length()), 1.0f, 1e-5f);

    Close(scene);
}

} // namespace
