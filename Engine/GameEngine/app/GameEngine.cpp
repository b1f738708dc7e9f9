#include "app/GameEngine.h"

#include <string>

#include "anim/AnimationMixerHandles.h"
#include "anim/AnimationMixerInstall.h"
#include "app/FrameCapture.h"
#include "app/ModuleHooks.h"
#include "app/EnginePreferences.h"
#include "app/AnimatedValueTypes.h"
#include "app/TypeRegistration.h"
#include "app/InputMapper.h"

#include "app/Application.h"
#include "app/EngineSubsystems.h"
#include "app/FrameTimer.h"
#include "renderdevice/BlendMode.h"
#include "renderdevice/EffectArchive.h"
#include "renderdevice/K3EffectBinary.h"
#include "renderdevice/K3EffectBinaryDataGlsl.h"
#include "render/ScreenParameters.h"
#include "renderdevice/K3Texture.h"
#include "app/Platform.h"
#include "app/SystemMessages.h"
#include "audio/SoundBusDescription.h"
#include "audio/SoundData.h"
#include "audio/VoiceData.h"
#include "chore/ActorAgentMapper.h"
#include "chore/AgentMap.h"
#include "chore/ChoreMetaClasses.h"
#include "chore/IdleSlotDefaults.h"
#include "chore/PhonemeTable.h"
#include "chore/StyleGuide.h"
#include "core/AsyncHeap.h"
#include "core/AsyncWork.h"
#include "core/BlockPool.h"
#include "core/Blowfish.h"
#include "core/CommandBuilder.h"
#include "core/CycleCount.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "script/ScriptLoader.h"
#include "meta/GameEngineCommand.h"
#include "core/HighResTimer.h"
#include "core/MainThread.h"
#include "core/NoteCategory.h"
#include "core/PerfCounter.h"
#include "core/Periodic.h"
#include "movement/Physics.h"
#include "core/SessionID.h"
#include "core/ThreadLocalBlock.h"
#include "core/ThreadPool.h"
#include "core/ThreadScratch.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaClassDescription.h"
#include "meta/ValueOperations.h"
#include "meta/ValueTypes.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "resource/ResourceBundle.h"
#include "resource/SaveGame.h"
#include "resource/ResourceBundleStorage.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/GameLogic.h"
#include "scene/Rules.h"
#include "scene/SceneMetaClasses.h"
#include "scene/Scene.h"
#include "scene/Trigger.h"
#include "text/DlgStandIns.h"
#include "text/LanguageRes.h"
#include "text/LanguageResource.h"
#include "text/TextAlignment.h"
#include "Platform/QuitRequest.h"
#include "Platform/SystemFolders.h"
#include "stream/AsyncStreamManager.h"
#include "stream/ContainerChunkCache.h"
#include "resource/ResourceFramer.h"
#include "stream/ResourceAddress.h"
#include "resource/ResourceDirectory.h"
#include "resource/ResourceLogicalLocation.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/ResourcePreferences.h"
#include "online/EventStorage.h"

namespace {

// The preferences set the module code mirrors a key of; null before the preferences load.
PropertySet* PreferencesSet() {
    EnginePreferences* prefs = EnginePreferences::GetInstalled();
    return prefs ? prefs->Get() : nullptr;
}


struct EngineState {
    std::string executablePath;
    const char* commandLine = nullptr;
    bool initialized = false;
    bool restartRequested = false;
    uint32_t resetCode = GameEngine::kResetColdStart;
    bool paused = false;
    int64_t startTime = 0;
    // Frame loop.
    uint32_t cacheFrame = 0;
    uint32_t renderPass = 0;
    bool renderEnabled = true;
    int renderDelay = 0;
    int renderNesting = 0;
    bool postUpdateCall = false;
    int64_t framesRun = 0;
    int64_t frameLimit = 0;
};

EngineState gState;
std::vector<std::string>* gTrace = nullptr;

void Step(const char* name) {
    if (gTrace)
        gTrace->emplace_back(name);
}

// Says on the console at which frame the run ended and why, so that a run with a frame
// limit shows whether the game quit by itself or the limit stopped it.
void ReportRunEnd() {
    ConsoleBase* console = GetEngineConsole();
    if (!console)
        return;
    const std::string frame = std::to_string(gState.framesRun);
    std::string text;
    if (Application::WasQuitFromOutside())
        text = "A quit signal ended the run at frame " + frame;
    else if (Application::WasQuitByGame())
        text = "The game quit at frame " + frame;
    else if (gState.restartRequested)
        text = "The game restarts after frame " + frame;
    else if (gState.frameLimit > 0 && gState.framesRun >= gState.frameLimit)
        text = "The frame limit ended the run at frame " + frame;
    else
        text = "The window closed at frame " + frame;
    console->WriteLine(0, "Run", text);
}

EngineSubsystems& Sys() { return EngineSubsystems::Get(); }

double GameTimeForStreams() { return FrameTimer::GetTotalGameTimeD(); }

// A failed bundle transfer asks the platform for its storage before it is queued again.
void BeginPlatformStorageAccess() {
    if (Platform* platform = Platform::Get())
        platform->BeginStorageAccess();
}

// A suspended machine gives frames no time.
bool PlatformSuspended() {
    Platform* platform = Platform::Get();
    return platform && platform->IsSuspended();
}

void DrainPropertyChanges() {
    Step("PropertySet::ProcessPendingChanges");
    PropertySet::ProcessPendingChanges();
}

constexpr const char* kBootScript = "_boot.lua";
bool gRequireGame = false;

void ReportNoGame() {
    const std::string folder = plat::WorkingFolder();
    // Found by name: through the folder's resource descriptions, which mount its files.
    const String text = String::Format("There is no game in %s: no %s is found there", folder.c_str(), kBootScript);
    if (ConsoleBase* console = GetEngineConsole()) console->WriteErrorLine(nullptr, text);
}

}  // namespace

namespace GameEngine {

int Main(const char* commandLine) {
    int exitCode = 0;
    bool restarting;
    do {
        Step("ThreadScratch::GetBlock");
        ThreadScratch::GetBlock();
        if (!gState.initialized)
            gState.initialized = Initialize(commandLine);
        gState.restartRequested = false;
        // A quit signal may have cut the resource descriptions short: then the missing boot
        // script says nothing about the folder, and the run ends in order.
        if (gState.initialized && gRequireGame && !plat::WasQuitSignalled() && !ScriptFileExists(kBootScript)) {
            // Without it the frame loop would idle for ever over nothing.
            ReportNoGame();
            exitCode = 1;
        } else if (gState.initialized) {
            Step("ScriptManager::SetPendingScriptName");
            Sys().script->SetPendingScriptName(kBootScript, false);
            gState.commandLine = nullptr;
            exitCode = Run();
        }
        // A quit request from outside ends the process, even when a restart was asked for too.
        restarting = gState.restartRequested && !Application::WasQuitFromOutside();
        if (!restarting) {
            Step("Engine Shutdown");
            Sys().online->LogEngineShutdown(static_cast<int64_t>(FrameTimer::GetTotalGameTimeD()));
        }
        Shutdown();
    } while (restarting);
    return exitCode;
}

bool Initialize(const char* commandLine) {
    SetMainThread();
    gState.commandLine = commandLine;
    EngineSubsystems& sys = Sys();

    Step("SessionID::Init");
    gState.startTime = static_cast<int64_t>(SessionID::Init());
    Step("ThreadScratch::CreateDefault");
    ThreadScratch::CreateDefault();
    Step("ThreadLocalBlock::Initialize");
    ThreadLocalBlock::Initialize();
    Step("EventLogManager::Create");
    sys.online->CreateEventLogs();
    Step("RegisterMetaClassDescriptions");
    RegisterMetaClassDescriptions();
    Step("FrameTimer::Start");
    FrameTimer::Start();
    Step("ConsoleBase::Create");
    CreateEngineConsole();
    Step("ObjCacheMgr::Create");
    sys.objectCache->Create();
    Step("Platform::Create");
    Platform::Create();
    FrameTimer::SetSuspendedQuery(PlatformSuspended);
    Step("ThreadPool::CreateDefault");
    ThreadPool::CreateDefault();
    Step("AsyncHeap::Initialize");
    AsyncHeap::Initialize();
    Step("AsyncWork::CreateToken");
    AsyncWork::CreateToken();
    Step("ContainerChunkCache::CreateForThread");
    ContainerChunkCache::CreateForThread();
    Step("ResourceFramer::Create");
    ResourceFramer::Create();
    Step("AsyncStreamManager::Create");
    AsyncStreamManager::SetGameTimeSource(GameTimeForStreams);
    // Fixed-step runs deliver reads on the same frame on any machine.
    AsyncStreamManager::SetPollsInStep(FrameTimer::GetFixedFrameTime() > 0.0f);
    BundleStorage::SetStorageAccessHook(BeginPlatformStorageAccess);
    AsyncStreamManager::Create();
    Step("HttpManager::Create");
    sys.online->CreateHttp();
    Step("Blowfish::InitBuiltInKey");
    Blowfish::InitBuiltInKey();
    Step("CreatePreferences");
    sys.preferences->Create();
    // The layers below read the preferences (game language, text stripping) through this.
    ResourcePreferences::SetGetter(&PreferencesSet);
    Step("GameEngine::CreateWindowAndDevice");
    sys.window->CreateWindowAndDevice();
    Step("ResourceLogicalLocation::InitializeRegistry");
    ResourceLogicalLocation::InitializeRegistry();
    Step("GameEngine::MountEffectArchive");
    MountEffectArchive((plat::ExecutableFolder() + "/" + kEffectArchiveFileName).c_str());
    Step("Platform::MountWorkingDirectory");
    if (Platform* platform = Platform::Get())
        platform->MountWorkingDirectory();
    Step("SyncFs::Initialize");
    sys.online->InitializeSyncFs();
    Step("ResourceFramer::ScanGameData");
    sys.resourceSets->ScanGameData();
    Step("Platform::Startup");
    Platform::Startup();
    Step("GameEngine::CreateUserLocation");
    sys.preferences->CreateUserLocation();
    Step("GameEngine::CreateTempLocation");
    sys.preferences->CreateTempLocation();
    Step("GameEngine::LoadPrefs");
    sys.preferences->LoadPrefs();
    Step("GameEngine::LoadProjectProperties");
    sys.preferences->LoadProjectProperties();
    sys.preferences->ApplyScriptLimits(); // once every preference source is in
    Step("SyncFs::ScanResourceDescriptions");
    sys.online->ScanSyncFsResourceDescriptions(sys.preferences->ProjectEnablesSyncFsResourceDescriptions());
    Step("NetworkCacheMgr::Create");
    sys.online->CreateNetworkCache();
    Step("SessionLog::Initialize");
    sys.online->InitializeSessionLog();
    Step("SoundSystem::Initialize");
    sys.audio->Initialize();
    Step("RawMouse::Register");
    sys.input->RegisterRawMouse();
    Step("GamePad::Initialise");
    sys.input->InitialiseGamePads();
    Step("PlatformInputMapper::Create");
    sys.input->CreatePlatformInputMapper();
    Step("InitModulePropertyHandles");
    InstallEngineModuleHooks();
    InitModulePropertyHandles(PreferencesSet());
    Step("AnimationMixer::InitFullWeights");
    sys.animation->InitFullWeights();
    Step("Cursor::Initialise");
    sys.input->InitialiseCursors();
    Step("GameEngineCommand::RegisterBuiltIns");
    GameEngineCommand::RegisterBuiltIns();
    Step("GameLogic::Initialize");
    InitGameLogic(PreferencesSet());
    Step("SaveLoadManager::Initialize");
    sys.game->InitializeSaveLoad();
    Step("GameEngine::InstallPropertyFiles");
    sys.preferences->InstallPropertyFiles(false);
    Step("ScriptManager::Initialize");
    sys.script->Initialize();
    Step("ScriptManager::RunScript");
    sys.script->RunScript("_project.lua");
    if (sys.dialog->IsDlg20SystemEnabled()) {
        Step("DlgManager::Initialize");
        sys.dialog->InitializeDlgManager();
    }
    Step("SoundBus::Initialize");
    sys.audio->InitializeBuses();
    Step("ThreadScratch::GetBlock");
    ThreadScratch::GetBlock();
    gState.initialized = true;
    return true;
}

int Run() {
    EngineSubsystems& sys = Sys();
    Step("Application::Initialize");
    if (!Application::Initialize()) {
        Application::ShowStartFailure();
        return 1;
    }
    if (sys.window->Exists()) {
        Step("GameWindow::Show");
        sys.window->Show();
    }
    Step("Application::Run");
    // From here a quit request is taken at the end of a frame; a script stuck on it is the
    // script watchdog's (docs/engine-lifecycle.md).
    plat::DisarmStartupQuitWatch();
    Application::Run();
    ReportRunEnd();
    Step("Scene::ShutdownAll");
    Scene::RemoveAll();
    if (!gState.restartRequested) {
        Step("GameWindow::Destroy");
        sys.window->DestroyWindow();
    }
    return Application::GetExitCode();
}

void Shutdown() {
    if (!gState.initialized)
        return;
    EngineSubsystems& sys = Sys();
    const bool restarting = gState.restartRequested;

    Step("Platform::Shutdown");
    if (Platform* platform = Platform::Get())
        platform->Shutdown();
    if (!restarting) {
        Step("Usage Shutdown Count");
        sys.preferences->RecordShutdownUsage(FrameTimer::GetTotalGameTimeD());
    }
    Step("Timed Text defaults");
    sys.preferences->ResetTimedText();
    Step("GameEngine::SavePrefs");
    sys.preferences->SavePrefs();
    Step("Script shutdown callback");
    sys.script->CallShutdownCallback();
    Step("Scene::ShutdownAll");
    Scene::RemoveAll();
    Step("SessionLog::Shutdown");
    sys.online->ShutdownSessionLog();
    Step("Language database release");
    sys.dialog->ReleaseLanguageDatabase();
    Step("InputMapper::DeactivateAll");
    sys.input->DeactivateAllInputMappers();
    Step("PlaybackController::KillAll");
    sys.animation->KillAllControllers();
    Step("CommandBuilder::DestroyAll");
    CommandBuilder::DestroyAll();
    DrainPropertyChanges();
    const bool dlg20 = sys.dialog->IsDlg20SystemEnabled();
    if (!dlg20) {
        Step("DialogManager::Reset");
        sys.dialog->ResetDialogManager();
    }
    DrainPropertyChanges();
    Step("ResetInputMappers");
    sys.script->ResetInputMappers();
    Step("ScriptRegistryRefs::ReleaseAll");
    sys.script->ReleaseRegistryRefs();
    Step("ScriptManager::Shutdown");
    sys.script->Shutdown();
    Step("ActingPalette::ResetAll");
    sys.animation->ResetActingPalettes();
    if (!dlg20) {
        Step("DialogUI::Reset");
        sys.dialog->ShutdownDialogUIAndManager();
    }
    Step("StyleGuide::ReleaseCurrent");
    sys.animation->ReleaseStyleGuide();
    Step("DlgManager::Shutdown");
    sys.dialog->ShutdownDlgManager();
    Step("GameLogic::Shutdown");
    ShutdownGameLogic();
    Step("PlaybackController::CollectReleased");
    sys.animation->CollectReleasedControllers();
    Step("LanguageManager::Shutdown");
    sys.dialog->ShutdownLanguageManager();
    Step("ReleaseModulePropertyHandles");
    ShutdownModulePropertyHandles();
    Step("SaveLoadManager::Shutdown");
    sys.game->ShutdownSaveLoad();
    Step("Cursor::DestroyAll");
    sys.input->DestroyAllCursors();
    Step("Platform::ReleaseResetTexture");
    Platform::ReleaseResetTexture();
    Step("PlatformInputMapper::Destroy");
    sys.input->DestroyPlatformInputMapper();
    Step("PlaybackController::CollectReleased");
    sys.animation->CollectReleasedControllers();
    Step("GameWindow::RemoveRenderPrefCallbacks");
    sys.window->RemoveRenderPrefCallbacks();
    if (sys.objectCache->Exists()) {
        Step("ObjCacheMgr::Flush");
        sys.objectCache->ClearAllKeepLoadedAndFlush();
    }
    Step("GameEngine::WaitForPendingPrefsWrites");
    sys.preferences->WaitForPendingWrites();
    Step("SyncFs::Shutdown");
    sys.online->ShutdownSyncFs();
    if (restarting) {
        Step("RenderDevice::ReleaseResources");
        sys.window->ReleaseDeviceResourcesForRestart();
    } else {
        Step("RenderDevice::Destroy");
        sys.window->DestroyDevice();
    }
    Step("SoundSystem::Shutdown");
    sys.audio->Shutdown();
    Step("Note categories clear");
    sys.dialog->ClearNoteCategories();
    ClearNoteCategories();
    Step("Mail shutdown");
    sys.game->ShutdownMail();
    Step("Application::Shutdown");
    Application::Shutdown();
    if (!restarting) {
        Step("GameWindow::Delete");
        sys.window->DeleteWindow();
    }
    if (!restarting) Physics::Uninstall(); // restarts keep the manager and its callbacks
    Step("NetworkCacheMgr::Destroy");
    sys.online->DestroyNetworkCache();
    Step("HttpManager::Destroy");
    sys.online->DestroyHttp();
    Step("Preferences release");
    ResourcePreferences::SetGetter(nullptr);
    sys.preferences->Release();
    Step("ObjCacheMgr::Destroy");
    sys.objectCache->Destroy();
    Step("ResourceFramer::Destroy");
    ResourceFramer::Destroy();
    Step("ResourcePatchSet::DeleteAll");
    sys.resourceSets->DeleteAllPatchSets();
    Step("ResourceLogicalLocation::DestroyAll");
    ResourceLogicalLocation::DestroyAll();
    Step("ResourceDirectory::ReleaseCached");
    ResourceDirectory::ReleaseCached();
    Step("ForgetMasterLocation");
    ForgetMasterLocation();
    // The pool runs its queued jobs and ends its workers before what they use goes: a
    // container's read-ahead job reads through the stream manager into the async heap.
    // Chunk work after this runs on its caller.
    Step("ThreadPool::DestroyDefault");
    ThreadPool::DestroyDefault();
    Step("AsyncStreamManager::Destroy");
    AsyncStreamManager::Destroy();
    AsyncStreamManager::SetPollsInStep(false);
    Step("ContainerChunkCache::DestroyForThread");
    ContainerChunkCache::DestroyForThread();
    Step("AsyncWork::DestroyToken");
    AsyncWork::DestroyToken();
    Step("AsyncHeap::Shutdown");
    AsyncHeap::Shutdown();
    Step("Platform::Destroy");
    Platform::Destroy();
    FrameTimer::SetSuspendedQuery(nullptr);
    Step("MetaClassDescription::ReleaseAll");
    MetaClassDescription::ReleaseAll();
    Step("ConsoleBase::Delete");
    DestroyEngineConsole();
    Step("EventLogManager::Destroy");
    sys.online->DestroyEventLogs();
    Step("ResourceAddress::ReleaseCache");
    ResourceAddress::ReleaseCache();
    Step("ThreadLocalBlock::Shutdown");
    ThreadLocalBlock::Shutdown();
    gState.initialized = false;
}

bool IsInitialized() { return gState.initialized; }

bool Loop() {
    static PerfCounter* const loopCounter = PerfCounter::Get("GameEngine::Loop");
    PerfCounter::Scope loopScope(loopCounter);
    EngineSubsystems& sys = Sys();

    sys.online->BeginFrame();
    GetSecondsPerCycle();
    Step("FrameTimer::Tick");
    FrameTimer::Tick();
    SetScreenFrameTime(FrameTimer::GetFrameTime());
    ++gState.cacheFrame;
    if (FrameTimer::GetFrameCount() == 3 && sys.preferences->IsLoaded()) {
        Step("GameWindow::SetWindowed");
        sys.window->SetWindowed(sys.preferences->GetWindowed());
    }
    const float frameTime = FrameTimer::GetFrameTime();
    const float rawFrameTime = FrameTimer::GetRawFrameTime();
    Step("PlaybackController::UpdateAll");
    sys.animation->UpdateControllers(frameTime, rawFrameTime);

    if (frameTime > 0.0f) {
        Step("SoundSystem::Update");
        sys.audio->Update();
        DrainPropertyChanges();
        Step("InputMapper::Update");
        sys.input->UpdateInputMappers();
        DrainPropertyChanges();
        Step("Scene::Open");
        Scene::ProcessPendingScenes();
        Step("Agent::ProcessPendingSetup");
        Agent::ProcessPendingSetups();
        Step("SaveLoadManager::Update");
        sys.game->UpdateSaveLoad();
        Step("ScriptManager::Update");
        sys.script->Update(frameTime);
        DrainPropertyChanges();
        Step("DialogManager::Update");
        sys.dialog->UpdateDialogManager();
        DrainPropertyChanges();
        Step("ChoreAgent::UpdateAll");
        sys.animation->UpdateChoreAgents();
        Step("AnimationManager::Update");
        sys.animation->UpdateAnimationManager();
        DrainPropertyChanges();
        Step("NavCam::UpdateAll");
        sys.animation->UpdateNavCams();
        Step("Mover::UpdateAll");
        sys.animation->UpdateMovers(frameTime);
        Step("Selectable::UpdateAll");
        Trigger::UpdateAll();
        Step("Periodic::UpdateAll");
        Periodic::UpdateAll();
        Step("WalkAnimator::UpdateAll");
        sys.animation->UpdateWalkAnimators(frameTime);
        if (gState.postUpdateCall && sys.script->FunctionExists("EnginePostUpdate")) {
            Step("EnginePostUpdate");
            sys.script->CallFunction("EnginePostUpdate");
            DrainPropertyChanges();
        }
        Step("AsyncStreamManager::Poll");
        if (AsyncStreamManager* streams = AsyncStreamManager::GetInstance())
            streams->Poll();
        Step("SyncFs::Update");
        sys.online->UpdateSyncFs();
        Step("Steam::Update");
        sys.game->UpdateSteam();
        Step("Gog::Update");
        sys.game->UpdateGog();
        static PerfCounter* const renderCounter = PerfCounter::Get("Rendering");
        PerfCounter::Scope renderScope(renderCounter);
        Step("GameEngine::RenderFrame");
        RenderFrame();
    }

    Step("PendingSystemMessages::ServePending");
    PendingSystemMessages::ServePending();
    Step("ObjCacheMgr::UpdateFrame");
    sys.objectCache->UpdateFrame();
    Step("BlockPool::TrimAll");
    BlockPool::TrimAll();
    sys.online->LogFrame(rawFrameTime, FrameTimer::GetFrameCount());

    ++gState.framesRun;
    if (gState.frameLimit > 0 && gState.framesRun >= gState.frameLimit)
        sys.window->RequestClose();
    return sys.window->Exists() && sys.window->IsVisible();
}

bool RenderFrame() {
    EngineSubsystems& sys = Sys();
    if (sys.window->IsDeviceResetRequested()) {
        ++gState.renderPass;
        sys.window->CountLostFrame();
        sys.window->ResetDeviceIfNeeded();
        return true;
    }
    if (!gState.renderEnabled)
        return false;
    if (gState.renderDelay > 0) {
        --gState.renderDelay;
        return false;
    }
    if (++gState.renderNesting != 1) {
        --gState.renderNesting;
        return false;
    }
    bool result = false;
    if (sys.window->Exists()) {
        Step("ObjCacheMgr::PromoteLoadingCall");
        sys.objectCache->PromoteLoadingCall();
        Step("SceneRenderer::RenderFrame");
        sys.scene->RenderScenes();
        ++gState.renderPass;
        CaptureDrawnFrame();
        Step("RenderDevice::Present");
        sys.window->Present();
        sys.window->ResetDeviceIfNeeded();
        result = true;
    }
    --gState.renderNesting;
    gState.renderDelay = 0;
    return result;
}

void SetExecutablePath(const char* path) { gState.executablePath = path ? path : ""; }
const char* GetExecutablePath() { return gState.executablePath.c_str(); }
const char* GetModuleDirectory() {
    static const std::string folder = [] {
        std::string f = plat::ExecutableFolder();
        if (!f.empty() && f.back() != '/')
            f += '/';
        return f;
    }();
    return folder.c_str();
}

bool HasCommandLine() { return gState.commandLine && gState.commandLine[0] != '\0'; }

bool IsSafeMode() { return false; }

void RequestRestart() { gState.restartRequested = true; }
bool IsRestartRequested() { return gState.restartRequested; }

void SetResetKind(uint32_t kind, bool replace) {
    if (replace)
        gState.resetCode = kind | (gState.resetCode & ~kResetKindMask);
    else
        gState.resetCode |= kind;
}

uint32_t GetResetCode() { return gState.resetCode; }

void SetResetUserBit(uint32_t n, bool on) {
    if (n > 7)
        return;
    const uint32_t bit = 1u << (n + 8);
    gState.resetCode = on ? (gState.resetCode | bit) : (gState.resetCode & ~bit);
}

bool GetResetUserBit(uint32_t n) { return n <= 7 && (gState.resetCode & (1u << (n + 8))) != 0; }

bool IsHardwareResetPending() { return false; }

void SetPaused(bool paused) {
    if (paused == gState.paused)
        return;
    gState.paused = paused;
    EngineSubsystems& sys = Sys();
    if (paused) {
        sys.audio->SetPaused(true);
        return;
    }
    sys.audio->SetPaused(false);
    sys.animation->ResynchroniseControllers();
    HighResTimer::Recalibrate();
    RaiseRenderDelay(4);
}

bool IsPaused() { return gState.paused; }

int64_t GetStartTime() { return gState.startTime; }

uint32_t GetCacheFrameNumber() { return gState.cacheFrame; }
void AdvanceCacheFrameNumber() { ++gState.cacheFrame; }
uint32_t GetRenderPassNumber() { return gState.renderPass; }
void SetRenderEnabled(bool enabled) { gState.renderEnabled = enabled; }
bool IsRenderEnabled() { return gState.renderEnabled; }

void RaiseRenderDelay(int frames) {
    if (frames > gState.renderDelay)
        gState.renderDelay = frames;
}

int GetRenderDelay() { return gState.renderDelay; }
void SetPostUpdateCallEnabled(bool enabled) { gState.postUpdateCall = enabled; }
void SetRequireGame(bool require) { gRequireGame = require; }

void SetFrameLimit(int64_t frames) {
    gState.frameLimit = frames > 0 ? frames : 0;
    gState.framesRun = 0;
}

void SetStepTrace(std::vector<std::string>* trace) { gTrace = trace; }

void ResetForTest() {
    Shutdown();
    gState = EngineState();
    gTrace = nullptr;
}

} // namespace GameEngine
