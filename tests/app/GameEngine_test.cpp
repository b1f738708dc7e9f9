#include <gtest/gtest.h>

#include <algorithm>

#include "Platform/MessageBox.h"
#include "anim/AnimOrChore.h"
#include "anim/AnimationMixerBase.h"
#include "anim/AnimationMixerHandles.h"
#include "anim/Animation.h"
#include "anim/ResourceStandIns.h"
#include "audio/SoundData.h"
#include "audio/VoiceData.h"
#include "chore/ActorAgentMapper.h"
#include "chore/AgentMap.h"
#include "app/EnginePreferences.h"
#include "app/EngineAnimation.h"
#include "app/EngineDialogs.h"
#include "dialog/Dlg20System.h"
#include "dialog/DlgClassRegistry.h"
#include "chore/AutoActingProject.h"
#include "chore/PhonemeTable.h"
#include "chore/StyleGuide.h"
#include "chore/StyleGuideMapper.h"
#include "text/DlgStandIns.h"
#include "text/LanguageRes.h"
#include "text/LanguageResource.h"
#include "app/InputMapper.h"
#include "online/EventStorage.h"
#include "online/EventStoragePage.h"
#include "render/AfterEffectState.h"
#include "resource/PropertySet.h"
#include "resource/ResourceBundle.h"
#include "resource/ResourcePreferences.h"
#include "resource/SaveGame.h"
#include "renderdevice/BlendMode.h"
#include "renderdevice/K3EffectBinary.h"
#include "scene/AudioData.h"
#include "renderdevice/D3DMesh.h"
#include "renderdevice/K3Texture.h"
#include "scene/Scene.h"
#include "scene/Skeleton.h"
#include "scene/SoundReverbDefinition.h"
#include "scene/WalkBoxes.h"
#include "app/Platform.h"
#include "meta/MetaClassDescription.h"
#include "core/EngineConsole.h"
#include "core/ThreadPool.h"
#include "stream/AsyncStreamManager.h"
#include "resource/ResourceLogicalRegistry.h"
#include "support/EngineTestKit.h"

namespace {

using enginetest::EngineFixture;
using Steps = std::vector<std::string>;

// The start-up order, one entry per step.
const Steps kStartup = {
    "SessionID::Init",
    "ThreadScratch::CreateDefault",
    "ThreadLocalBlock::Initialize",
    "EventLogManager::Create",
    "RegisterMetaClassDescriptions",
    "FrameTimer::Start",
    "ConsoleBase::Create",
    "ObjCacheMgr::Create",
    "Platform::Create",
    "ThreadPool::CreateDefault",
    "AsyncHeap::Initialize",
    "AsyncWork::CreateToken",
    "ContainerChunkCache::CreateForThread",
    "ResourceFramer::Create",
    "AsyncStreamManager::Create",
    "HttpManager::Create",
    "Blowfish::InitBuiltInKey",
    "CreatePreferences",
    "GameEngine::CreateWindowAndDevice",
    "ResourceLogicalLocation::InitializeRegistry",
    "GameEngine::MountEffectArchive",
    "Platform::MountWorkingDirectory",
    "SyncFs::Initialize",
    "ResourceFramer::ScanGameData",
    "Platform::Startup",
    "GameEngine::CreateUserLocation",
    "GameEngine::CreateTempLocation",
    "GameEngine::LoadPrefs",
    "GameEngine::LoadProjectProperties",
    "SyncFs::ScanResourceDescriptions",
    "NetworkCacheMgr::Create",
    "SessionLog::Initialize",
    "SoundSystem::Initialize",
    "RawMouse::Register",
    "GamePad::Initialise",
    "PlatformInputMapper::Create",
    "InitModulePropertyHandles",
    "AnimationMixer::InitFullWeights",
    "Cursor::Initialise",
    "GameEngineCommand::RegisterBuiltIns",
    "GameLogic::Initialize",
    "SaveLoadManager::Initialize",
    "GameEngine::InstallPropertyFiles",
    "ScriptManager::Initialize",
    "ScriptManager::RunScript",
    // "DlgManager::Initialize" only with the 2.0 dialog system
    "SoundBus::Initialize",
    "ThreadScratch::GetBlock",
};

// The shutdown order with the steps that depend on restarting marked.
struct ShutdownStep {
    const char* name;
    enum { kAlways, kNotRestarting, kRestarting } when;
};
const ShutdownStep kShutdown[] = {
    {"Platform::Shutdown", ShutdownStep::kAlways},
    {"Usage Shutdown Count", ShutdownStep::kNotRestarting},
    {"Timed Text defaults", ShutdownStep::kAlways},
    {"GameEngine::SavePrefs", ShutdownStep::kAlways},
    {"Script shutdown callback", ShutdownStep::kAlways},
    {"Scene::ShutdownAll", ShutdownStep::kAlways},
    {"SessionLog::Shutdown", ShutdownStep::kAlways},
    {"Language database release", ShutdownStep::kAlways},
    {"InputMapper::DeactivateAll", ShutdownStep::kAlways},
    {"PlaybackController::KillAll", ShutdownStep::kAlways},
    {"CommandBuilder::DestroyAll", ShutdownStep::kAlways},
    {"PropertySet::ProcessPendingChanges", ShutdownStep::kAlways},
    {"DialogManager::Reset", ShutdownStep::kAlways},
    {"PropertySet::ProcessPendingChanges", ShutdownStep::kAlways},
    {"ResetInputMappers", ShutdownStep::kAlways},
    {"ScriptRegistryRefs::ReleaseAll", ShutdownStep::kAlways},
    {"ScriptManager::Shutdown", ShutdownStep::kAlways},
    {"ActingPalette::ResetAll", ShutdownStep::kAlways},
    {"DialogUI::Reset", ShutdownStep::kAlways},
    {"StyleGuide::ReleaseCurrent", ShutdownStep::kAlways},
    {"DlgManager::Shutdown", ShutdownStep::kAlways},
    {"GameLogic::Shutdown", ShutdownStep::kAlways},
    {"PlaybackController::CollectReleased", ShutdownStep::kAlways},
    {"LanguageManager::Shutdown", ShutdownStep::kAlways},
    {"ReleaseModulePropertyHandles", ShutdownStep::kAlways},
    {"SaveLoadManager::Shutdown", ShutdownStep::kAlways},
    {"Cursor::DestroyAll", ShutdownStep::kAlways},
    {"Platform::ReleaseResetTexture", ShutdownStep::kAlways},
    {"PlatformInputMapper::Destroy", ShutdownStep::kAlways},
    {"PlaybackController::CollectReleased", ShutdownStep::kAlways},
    {"GameWindow::RemoveRenderPrefCallbacks", ShutdownStep::kAlways},
    {"ObjCacheMgr::Flush", ShutdownStep::kAlways},
    {"GameEngine::WaitForPendingPrefsWrites", ShutdownStep::kAlways},
    {"SyncFs::Shutdown", ShutdownStep::kAlways},
    {"RenderDevice::ReleaseResources", ShutdownStep::kRestarting},
    {"RenderDevice::Destroy", ShutdownStep::kNotRestarting},
    {"SoundSystem::Shutdown", ShutdownStep::kAlways},
    {"Note categories clear", ShutdownStep::kAlways},
    {"Mail shutdown", ShutdownStep::kAlways},
    {"Application::Shutdown", ShutdownStep::kAlways},
    {"GameWindow::Delete", ShutdownStep::kNotRestarting},
    {"NetworkCacheMgr::Destroy", ShutdownStep::kAlways},
    {"HttpManager::Destroy", ShutdownStep::kAlways},
    {"Preferences release", ShutdownStep::kAlways},
    {"ObjCacheMgr::Destroy", ShutdownStep::kAlways},
    {"ResourceFramer::Destroy", ShutdownStep::kAlways},
    {"ResourcePatchSet::DeleteAll", ShutdownStep::kAlways},
    {"ResourceLogicalLocation::DestroyAll", ShutdownStep::kAlways},
    {"ResourceDirectory::ReleaseCached", ShutdownStep::kAlways},
    {"ForgetMasterLocation", ShutdownStep::kAlways},
    {"ThreadPool::DestroyDefault", ShutdownStep::kAlways},
    {"AsyncStreamManager::Destroy", ShutdownStep::kAlways},
    {"ContainerChunkCache::DestroyForThread", ShutdownStep::kAlways},
    {"AsyncWork::DestroyToken", ShutdownStep::kAlways},
    {"AsyncHeap::Shutdown", ShutdownStep::kAlways},
    {"Platform::Destroy", ShutdownStep::kAlways},
    {"MetaClassDescription::ReleaseAll", ShutdownStep::kAlways},
    {"ConsoleBase::Delete", ShutdownStep::kAlways},
    {"EventLogManager::Destroy", ShutdownStep::kAlways},
    {"ResourceAddress::ReleaseCache", ShutdownStep::kAlways},
    {"ThreadLocalBlock::Shutdown", ShutdownStep::kAlways},
};

Steps ShutdownFor(bool restarting) {
    Steps out;
    for (const ShutdownStep& s : kShutdown) {
        if (s.when == ShutdownStep::kAlways || (s.when == ShutdownStep::kRestarting) == restarting)
            out.emplace_back(s.name);
    }
    return out;
}

// How many entries of operation id the description holds.
int OperationCount(MetaClassDescription* d, int id) {
    int n = 0;
    for (MetaOperationDescription* op = d->mpFirstOperation; op; op = op->mpNext) n += op->mId == id;
    return n;
}

// What start-up gives the mixers: full weights, and the mixer factory on the thirty
// handle types, each once; three more handle types compute values but never mix.
void ExpectMixerStartupState() {
    namespace S = ResourceStandIn;
    MetaClassDescription* const mixed[] = {
        GetMetaClassDescription<Handle<Animation>>(), GetMetaClassDescription<Handle<AnimOrChore>>(),
        GetMetaClassDescription<Handle<S::Chore>>(), GetMetaClassDescription<Handle<Skeleton>>(),
        GetMetaClassDescription<Handle<PhonemeTable>>(), GetMetaClassDescription<Handle<StyleGuide>>(),
        GetMetaClassDescription<Handle<StyleGuideRef>>(), GetMetaClassDescription<Handle<ActorAgentMapper>>(),
        GetMetaClassDescription<Handle<AgentMap>>(), GetMetaClassDescription<Handle<SoundData>>(),
        GetMetaClassDescription<Handle<AudioData>>(), GetMetaClassDescription<Handle<SoundReverbDefinition>>(),
        GetMetaClassDescription<Handle<Scene>>(), GetMetaClassDescription<Handle<WalkBoxes>>(),
        GetMetaClassDescription<Handle<S::Rule>>(), GetMetaClassDescription<Handle<S::Rules>>(),
        GetMetaClassDescription<Handle<PropertySet>>(), GetMetaClassDescription<Handle<InputMapper>>(),
        GetMetaClassDescription<Handle<D3DMesh>>(), GetMetaClassDescription<Handle<K3Texture>>(),
        GetMetaClassDescription<Handle<K3EffectBinary>>(), GetMetaClassDescription<Handle<EnumBlendMode>>(),
        GetMetaClassDescription<Handle<S::Font>>(), GetMetaClassDescription<Handle<Dlg>>(),
        GetMetaClassDescription<Handle<DialogResource>>(), GetMetaClassDescription<Handle<LanguageDatabase>>(),
        GetMetaClassDescription<Handle<LanguageResource>>(), GetMetaClassDescription<Handle<EventStorage>>(),
        GetMetaClassDescription<Handle<ResourceBundle>>(), GetMetaClassDescription<Handle<SaveGame>>(),
    };
    EXPECT_EQ(std::size(mixed), 30u);
    for (MetaClassDescription* d : mixed) {
        EXPECT_EQ(OperationCount(d, MetaOperation_CreateAnimationMixer), 1) << d->GetTypeName();
        EXPECT_EQ(OperationCount(d, MetaOperation_CreateComputedValue), 1) << d->GetTypeName();
    }
    for (MetaClassDescription* d : {GetMetaClassDescription<Handle<VoiceData>>(),
                                    GetMetaClassDescription<Handle<LanguageRes>>(),
                                    GetMetaClassDescription<Handle<EventStoragePage>>()}) {
        EXPECT_EQ(OperationCount(d, MetaOperation_CreateAnimationMixer), 0) << d->GetTypeName();
        EXPECT_EQ(OperationCount(d, MetaOperation_CreateComputedValue), 1) << d->GetTypeName();
    }
    for (MetaClassDescription* d : {GetMetaClassDescription<float>(), GetMetaClassDescription<Transform>()}) {
        EXPECT_EQ(OperationCount(d, MetaOperation_CreateAnimationMixer), 1) << d->GetTypeName();
        EXPECT_EQ(OperationCount(d, MetaOperation_CreateComputedValue), 1) << d->GetTypeName();
    }
    EXPECT_TRUE(std::all_of(std::begin(kFullWeights), std::end(kFullWeights), [](float w) { return w == 1.0f; }));
}

struct Dlg20 : DialogService {
    bool IsDlg20SystemEnabled() override { return true; }
};

class GameEngineTest : public EngineFixture {};

TEST_F(GameEngineTest, StartupRunsEveryStepInOrderAndBringsTheRealPartsUp) {
    GameEngine::SetStepTrace(&trace);
    EXPECT_TRUE(GameEngine::Initialize(""));
    EXPECT_EQ(trace, kStartup);
    EXPECT_TRUE(GameEngine::IsInitialized());
    EXPECT_NE(GetEngineConsole(), nullptr);
    EXPECT_NE(ThreadPool::GetDefault(), nullptr);
    EXPECT_NE(AsyncStreamManager::GetInstance(), nullptr);
    EXPECT_NE(GetMasterLocation(), nullptr);
    EXPECT_EQ(script.scriptsRun, Steps{"_project.lua"});
}

TEST_F(GameEngineTest, StartupFillsTheFullWeightsAndInstallsTheMixersOnceAlsoAfterARestart) {
    std::fill(std::begin(kFullWeights), std::end(kFullWeights), 0.0f);
    int cycle = 0;
    int checked = 0;
    script.onUpdate = [&] {
        ExpectMixerStartupState();
        ++checked;
        if (cycle++ == 0) GameEngine::RequestRestart();
    };
    GameEngine::SetFrameLimit(2);
    EXPECT_EQ(GameEngine::Main(""), 0);
    EXPECT_EQ(checked, 2);
}

TEST_F(GameEngineTest, DialogSystemTwoAddsItsManagerAndDropsTheOldDialogResets) {
    Dlg20 dialog;
    EngineSubsystems::Get().dialog = &dialog;
    GameEngine::SetStepTrace(&trace);
    GameEngine::Initialize("");
    Steps expected = kStartup;
    expected.insert(std::find(expected.begin(), expected.end(), "SoundBus::Initialize"), "DlgManager::Initialize");
    EXPECT_EQ(trace, expected);

    trace.clear();
    GameEngine::Shutdown();
    Steps shutdown = ShutdownFor(false);
    shutdown.erase(std::find(shutdown.begin(), shutdown.end(), "DialogManager::Reset"));
    shutdown.erase(std::find(shutdown.begin(), shutdown.end(), "DialogUI::Reset"));
    EXPECT_EQ(trace, shutdown);
}

TEST_F(GameEngineTest, TheProgramsDialogsStartTheDialogManagerOnlyWhenTheGateIsOn) {
    EngineDialogs dialogs;
    EngineSubsystems::Get().dialog = &dialogs;
    for (bool on : {false, true}) {
        ResetDlg20SystemState();
        if (on) EnableDlg20System(true);
        Steps steps;
        GameEngine::SetStepTrace(&steps);
        GameEngine::Initialize("");
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "DlgManager::Initialize"), on ? 1 : 0) << on;
        // The step registers the dialog kinds; its shutdown step empties the registry.
        EXPECT_EQ(GetDlgNodeClasses().GetSize(), on ? 17 : 0) << on;
        EXPECT_EQ(GetDlgChildClasses().GetSize(), on ? 6 : 0) << on;
        GameEngine::Shutdown();
        EXPECT_EQ(GetDlgNodeClasses().GetSize(), 0) << on;
        GameEngine::SetStepTrace(nullptr);
    }
    ResetDlg20SystemState();
}

TEST_F(GameEngineTest, ShutdownOrderWithAndWithoutRestart) {
    for (bool restarting : {false, true}) {
        SCOPED_TRACE(restarting ? "restart" : "final shutdown");
        GameEngine::Initialize("");
        if (restarting)
            GameEngine::RequestRestart();
        trace.clear();
        GameEngine::SetStepTrace(&trace);
        GameEngine::Shutdown();
        GameEngine::SetStepTrace(nullptr);
        EXPECT_EQ(trace, ShutdownFor(restarting));
        EXPECT_FALSE(GameEngine::IsInitialized());
        EXPECT_EQ(GetEngineConsole(), nullptr);
        EXPECT_EQ(AsyncStreamManager::GetInstance(), nullptr);
        EXPECT_EQ(GetMasterLocation(), nullptr);
    }
}

TEST_F(GameEngineTest, TheLayersBelowReadThePreferencesOnlyWhileTheEngineRuns) {
    EnginePreferences real;
    EngineSubsystems::Get().preferences = &real;
    for (bool restarting : {false, true}) {
        SCOPED_TRACE(restarting ? "restart" : "final shutdown");
        EXPECT_EQ(ResourcePreferences::Get(), nullptr);
        ASSERT_TRUE(GameEngine::Initialize(""));
        ASSERT_NE(real.Get(), nullptr);
        EXPECT_EQ(ResourcePreferences::Get(), real.Get()) << "the game language, stripping and timing live there";
        if (restarting) GameEngine::RequestRestart();
        GameEngine::Shutdown();
        EXPECT_EQ(ResourcePreferences::Get(), nullptr);
    }
}

TEST_F(GameEngineTest, ShutdownReleasesTheConflictPropertySetMadeWhileRunning) {
    EngineAnimation animation;
    EngineSubsystems::Get().animation = &animation;
    for (bool restarting : {false, true}) {
        SCOPED_TRACE(restarting ? "restart" : "final shutdown");
        ASSERT_TRUE(GameEngine::Initialize(""));
        EXPECT_NE(GetConflictPropertySet().GetObject(), nullptr);
        if (restarting) GameEngine::RequestRestart();
        GameEngine::Shutdown();
        EXPECT_FALSE(HasConflictPropertySet());
    }
}

TEST_F(GameEngineTest, ShutdownWithoutCacheSkipsTheFlushAndWhenNotInitialisedDoesNothing) {
    ObjectCacheService absent;
    EngineSubsystems::Get().objectCache = &absent;
    GameEngine::SetStepTrace(&trace);
    GameEngine::Shutdown();
    EXPECT_TRUE(trace.empty());

    GameEngine::Initialize("");
    trace.clear();
    GameEngine::Shutdown();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "ObjCacheMgr::Flush"), 0);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "GameEngine::WaitForPendingPrefsWrites"), 1);
}

// A run whose script asks for a reset on its first update, then runs until the frame
// limit closes the window.
TEST_F(GameEngineTest, RestartKeepsWindowTimerAndResetCodeAndRunsBootAgain) {
    int cycle = 0;
    script.onUpdate = [&] {
        if (cycle++ == 0) {
            GameEngine::SetResetUserBit(3, true);
            GameEngine::SetResetKind(GameEngine::kResetByScript, true);
            GameEngine::RequestRestart();
        }
    };
    EXPECT_EQ(GameEngine::GetResetCode() & GameEngine::kResetKindMask, GameEngine::kResetColdStart);
    GameEngine::SetFrameLimit(4);
    GameEngine::SetStepTrace(&trace);
    EXPECT_EQ(GameEngine::Main("-some command"), 0);

    // Both cycles name "_boot.lua" as the next script, not yet loaded.
    EXPECT_EQ(script.pendingNames, (Steps{"_boot.lua", "_boot.lua"}));
    EXPECT_EQ(script.pendingLoaded, (std::vector<bool>{false, false}));
    // The restart was honoured after its frame: one frame, then three more.
    EXPECT_EQ(FrameTimer::GetFrameCount(), 4);
    EXPECT_EQ(script.updates, 4);
    // Only the final shutdown logs "Engine Shutdown" and counts usage.
    EXPECT_EQ(online.engineShutdowns.size(), 1u);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "Engine Shutdown"), 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "Usage Shutdown Count"), 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "GameEngine::SavePrefs"), 2);
    // The window object survives the restart: made once in effect, deleted once at the end.
    EXPECT_EQ(window.deletes, 1);
    EXPECT_EQ(window.destroys, 1);
    EXPECT_EQ(window.shows, 2);
    EXPECT_EQ(GameEngine::GetResetCode() & GameEngine::kResetKindMask, GameEngine::kResetByScript);
    EXPECT_TRUE(GameEngine::GetResetUserBit(3));
    EXPECT_FALSE(GameEngine::IsInitialized());
}

TEST_F(GameEngineTest, CommandLineIsSeenWhileInitialisingAndClearedBeforeTheRun) {
    bool duringRun = true;
    script.onUpdate = [&] { duringRun = GameEngine::HasCommandLine(); };
    GameEngine::SetFrameLimit(1);
    GameEngine::Main("-window");
    EXPECT_TRUE(script.commandLineDuringInit);
    EXPECT_FALSE(duringRun);

    GameEngine::ResetForTest();
    GameEngine::SetFrameLimit(1);
    GameEngine::Main("");
    EXPECT_FALSE(script.commandLineDuringInit);
}

struct RefusingPlatform : Platform {
    bool VerifyParentalAccess() override { return false; }
};

TEST_F(GameEngineTest, RefusedApplicationStartEndsWithCodeOne) {
    Platform::CreateWith(new RefusingPlatform);
    plat::SetMessageBoxesToStandardError(true); // never wait for a click
    GameEngine::SetStepTrace(&trace);
    EXPECT_EQ(GameEngine::Main(""), 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "Application::Run"), 0);
    EXPECT_FALSE(GameEngine::IsInitialized());
}

TEST_F(GameEngineTest, ResetKindTable) {
    struct Case { uint32_t start, kind; bool replace; uint32_t expected; } cases[] = {
        {0x10, 0x20, true, 0x20},
        {0x10, 0x20, false, 0x30},
        {0x130, 0x40, true, 0x140},     // user bits survive a replace
        {0x70, 0x00, true, 0x00},
        {0x10, 0x80, true, 0x80},       // bits outside 4-6 are just stored
        {0x10, 0x100, false, 0x110},
    };
    for (const Case& c : cases) {
        GameEngine::ResetForTest();
        GameEngine::SetResetKind(c.start, true);
        EXPECT_EQ(GameEngine::GetResetCode(), c.start);
        GameEngine::SetResetKind(c.kind, c.replace);
        EXPECT_EQ(GameEngine::GetResetCode(), c.expected) << std::hex << c.start << " " << c.kind;
    }
}

TEST_F(GameEngineTest, ResetUserBitsAreBitsEightToFifteen) {
    for (uint32_t n = 0; n < 8; ++n) {
        GameEngine::SetResetUserBit(n, true);
        EXPECT_TRUE(GameEngine::GetResetUserBit(n));
        EXPECT_EQ(GameEngine::GetResetCode() & (1u << (n + 8)), 1u << (n + 8));
    }
    GameEngine::SetResetUserBit(2, false);
    EXPECT_FALSE(GameEngine::GetResetUserBit(2));
    const uint32_t before = GameEngine::GetResetCode();
    GameEngine::SetResetUserBit(8, true);
    GameEngine::SetResetUserBit(100, false);
    EXPECT_EQ(GameEngine::GetResetCode(), before);
    EXPECT_FALSE(GameEngine::GetResetUserBit(8));
    EXPECT_FALSE(GameEngine::IsHardwareResetPending());
}

TEST_F(GameEngineTest, ExecutablePathAndStartTime) {
    GameEngine::SetExecutablePath("/opt/game/GameEngine");
    EXPECT_STREQ(GameEngine::GetExecutablePath(), "/opt/game/GameEngine");
    GameEngine::SetExecutablePath(nullptr);
    EXPECT_STREQ(GameEngine::GetExecutablePath(), "");

    GameEngine::Initialize("");
    const int64_t start = GameEngine::GetStartTime();
    EXPECT_GT(start, 0);
    GameEngine::RequestRestart();
    GameEngine::Shutdown();
    GameEngine::Initialize("");
    EXPECT_EQ(GameEngine::GetStartTime(), start);
}

// The render switches belong to the process, not to one engine cycle.
TEST_F(GameEngineTest, RenderSwitchesSurviveARestart) {
    GameEngine::Initialize("");
    GameEngine::SetRenderEnabled(false);
    GameEngine::RaiseRenderDelay(5);
    SetAfterEffectsEnabled(false);
    GameEngine::RequestRestart();
    GameEngine::Shutdown();
    GameEngine::Initialize("");
    EXPECT_FALSE(GameEngine::IsRenderEnabled());
    EXPECT_EQ(GameEngine::GetRenderDelay(), 5);
    EXPECT_FALSE(AreAfterEffectsEnabled());
    SetAfterEffectsEnabled(true);
}

// Every type a start-up file may hold is known before the first file is read: the
// "Reset Texture" of "platform.prop" is a texture handle, read at step 24, long before
// anything else in the engine makes a texture handle. (A reader skips the values of a
// type it does not know.)
TEST_F(GameEngineTest, StartUpKnowsTheTextureHandleOfPlatformPropBeforeReadingIt) {
    const Symbol textureHandle("Handle<K3Texture>");
    ASSERT_EQ(MetaClassDescription::FindBySymbol(textureHandle), nullptr) << "this process made one already";
    GameEngine::SetStepTrace(&trace);
    GameEngine::Initialize("");
    const auto registered = std::find(trace.begin(), trace.end(), "RegisterMetaClassDescriptions");
    const auto startup = std::find(trace.begin(), trace.end(), "Platform::Startup");
    EXPECT_LT(registered, startup);
    EXPECT_NE(MetaClassDescription::FindBySymbol(textureHandle), nullptr);
}

// The value operations and the chore types are there after start-up, and again after a
// restart has wiped every description.
TEST_F(GameEngineTest, StartUpInstallsTheValueOperationsAndDescribesTheActorMapsEveryTime) {
    for (bool restarting : {false, true}) {
        SCOPED_TRACE(restarting ? "after a restart" : "first start");
        ASSERT_TRUE(GameEngine::Initialize(""));
        MetaClassDescription* i = MetaClassDescription::FindBySymbol(Symbol("int"));
        ASSERT_NE(i, nullptr);
        for (int id : {MetaOperation_Op14, MetaOperation_Interpolate, MetaOperation_Comparison,
                       MetaOperation_Arithmetic})
            EXPECT_NE(i->FindOperation(id), nullptr) << id;
        EXPECT_NE(MetaClassDescription::FindByExtension("amap"), nullptr);
        EXPECT_NE(MetaClassDescription::FindByExtension("aam"), nullptr);
        // One description per name: the style guide's own, not a stand-in.
        EXPECT_EQ(MetaClassDescription::FindByExtension("style"), GetMetaClassDescription<StyleGuide>());
        EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("StyleGuideRef")), GetMetaClassDescription<StyleGuideRef>());
        EXPECT_EQ(MetaClassDescription::FindByExtension("sgm"), GetMetaClassDescription<StyleGuideMapper>());
        EXPECT_NE(MetaClassDescription::FindByExtension("audiobus"), nullptr);
        EXPECT_NE(MetaClassDescription::FindBySymbol(Symbol("SoundBusSystem::BusDescription")), nullptr);
        GameEngine::RequestRestart();
        GameEngine::Shutdown();
    }
}

TEST_F(GameEngineTest, StartUpDescribesEveryKeyframedClassByTheHashOfItsName) {
    // The names as the type records give them, a blank before a nested closing bracket.
    const char* const names[] = {
        "KeyframedValue<AnimOrChore>", "KeyframedValue<bool>", "KeyframedValue<Color>", "KeyframedValue<float>",
        "KeyframedValue<Handle<D3DMesh> >", "KeyframedValue<Handle<Dlg> >", "KeyframedValue<Handle<Font> >",
        "KeyframedValue<Handle<PhonemeTable> >", "KeyframedValue<Handle<PropertySet> >",
        "KeyframedValue<Handle<SoundData> >", "KeyframedValue<Handle<SoundReverbDefinition> >",
        "KeyframedValue<Handle<K3Texture> >", "KeyframedValue<Handle<WalkBoxes> >", "KeyframedValue<int>",
        "KeyframedValue<PhonemeKey>", "KeyframedValue<Quaternion>", "KeyframedValue<ScriptEnum>",
        "KeyframedValue<String>", "KeyframedValue<Transform>", "KeyframedValue<Vector3>", "KeyframedValue<Polar>",
        "KeyframedValue<Handle<Chore> >",
        "KeyframedValue<K3VertexBufferSample<K3PositionSampleData,K3HeapAllocator> >",
        "KeyframedValue<K3VertexBufferSample<K3NormalSampleData,K3HeapAllocator> >",
    };
    for (bool restarting : {false, true}) {
        SCOPED_TRACE(restarting ? "after a restart" : "first start");
        ASSERT_TRUE(GameEngine::Initialize(""));
        for (const char* declared : names) {
            const String name = MetaClassDescription::NormalizeTypeName(declared);
            MetaClassDescription* d = MetaClassDescription::FindByHash(Symbol(name).GetCRC());
            ASSERT_NE(d, nullptr) << declared;
            EXPECT_EQ(d->GetTypeName(), name);
            EXPECT_NE(d->FindOperation(MetaOperation_Serialize), nullptr) << declared;
        }
        GameEngine::RequestRestart();
        GameEngine::Shutdown();
    }
}

} // namespace
