#pragma once
// The engine's seams to the subsystems that start, run and stop under the lifecycle but
// live elsewhere. Each subsystem is one narrow interface whose base answers by doing
// nothing (no scene is open, no script defines a function, the window is a visible
// placeholder), so the engine runs before that subsystem exists. A subsystem joins by
// deriving from its interface and installing its object in EngineSubsystems; the
// engine then calls it at the steps named in docs/engine-lifecycle.md.
// Main thread only.
#include <cstdint>

#include "core/String.h"


// Online services: event logs, HTTP, synchronised files, the network cache, the session log.
struct OnlineServices {
    virtual ~OnlineServices() = default;
    virtual void CreateEventLogs() {}
    virtual void DestroyEventLogs() {}
    // One event frame holding the item "Engine Shutdown" (whole seconds of game time).
    virtual void LogEngineShutdown(int64_t /*gameSeconds*/) {}
    // Opens the engine frame's event frame, before the frame's updates, so events raised
    // during the frame are its children. LogFrame closes it.
    virtual void BeginFrame() {}
    // The frame's closing items: "Frame Time" only when rawFrameTime > 0.5, then "Frame";
    // then closes the frame BeginFrame opened.
    virtual void LogFrame(double /*rawFrameTime*/, int64_t /*frameCount*/) {}
    virtual void CreateHttp() {}
    virtual void DestroyHttp() {}
    virtual void InitializeSyncFs() {}
    // After the project's properties: when enabled, the folders of the synchronised file
    // systems found at start-up get the resource framer's scan for descriptions.
    virtual void ScanSyncFsResourceDescriptions(bool /*enabled*/) {}
    virtual void UpdateSyncFs() {}
    virtual void ShutdownSyncFs() {}
    virtual void CreateNetworkCache() {}
    virtual void DestroyNetworkCache() {}
    virtual void InitializeSessionLog() {}
    virtual void ShutdownSessionLog() {}
};

// The object cache manager: created at initialise, deleted at shutdown.
struct ObjectCacheService {
    virtual ~ObjectCacheService() = default;
    virtual void Create() {}
    virtual void Destroy() {}
    virtual bool Exists() { return false; }
    // The per-frame budget step.
    virtual void UpdateFrame() {}
    virtual void PromoteLoadingCall() {}
    virtual void ClearAllKeepLoadedAndFlush() {}
    virtual void RaiseRenderDelay(int /*frames*/) {}
};

// The resource-set scan and patch sets.
struct ResourceSetService {
    virtual ~ResourceSetService() = default;
    virtual void ScanGameData() {}
    virtual void DeleteAllPatchSets() {}
};

// The game window and the render device behind it. The base is a placeholder window that
// exists from CreateWindowAndDevice to DestroyWindow and is visible until RequestClose.
struct WindowService {
    virtual ~WindowService() = default;
    virtual void CreateWindowAndDevice() { mExists = true; mVisible = true; }
    virtual void Show() { mVisible = mExists; }
    // The window's Destroy operation (the system window goes; the object stays).
    virtual void DestroyWindow() { mVisible = false; }
    // Deletes the window object; no current window afterwards.
    virtual void DeleteWindow() { mExists = false; mVisible = false; }
    // As if the user closed the window: it disappears, so the frame loop ends.
    virtual void RequestClose() { mVisible = false; }
    virtual bool Exists() { return mExists; }
    virtual bool IsVisible() { return mExists && mVisible; }
    virtual bool IsActive() { return mExists; }
    virtual bool IsApplicationActive() { return mExists; }
    virtual bool IsSystemCursorVisible() { return true; }
    virtual void SetWindowed(bool /*windowed*/) {}
    virtual void RemoveRenderPrefCallbacks() {}
    virtual void SetSystemCursorVisible(bool /*visible*/) {}
    // Empties the message queue once; true when the system asked the program to quit.
    virtual bool PumpMessages() { return false; }
    // Blocks until a message arrives or timeoutMs pass.
    virtual void WaitMessage(int /*timeoutMs*/) {}
    // The render device.
    virtual bool IsDeviceResetRequested() { return false; }
    virtual void CountLostFrame() {}
    virtual void ResetDeviceIfNeeded() {}
    virtual void Present() {}
    // At a restart the device and the window stay; only their resources go.
    virtual void ReleaseDeviceResourcesForRestart() {}
    virtual void DestroyDevice() {}

protected:
    bool mExists = false;
    bool mVisible = false;
};

// Raw mouse, game pads, the platform input mapper, cursors and input mappers.
struct InputService {
    virtual ~InputService() = default;
    virtual void RegisterRawMouse() {}
    virtual void InitialiseGamePads() {}
    virtual void CreatePlatformInputMapper() {}
    virtual void DestroyPlatformInputMapper() {}
    virtual void InitialiseCursors() {}
    virtual void DestroyAllCursors() {}
    virtual void UpdateInputMappers() {}
    virtual void DeactivateAllInputMappers() {}
    // Cursor 0 in window fractions; false when there is none.
    virtual bool GetCursorPosition(float& /*x*/, float& /*y*/) { return false; }
};

// The script manager.
struct ScriptService {
    virtual ~ScriptService() = default;
    virtual void SetPendingScriptName(const char* /*name*/, bool /*loaded*/) {}
    virtual void Initialize() {}
    virtual void RunScript(const char* /*name*/) {}
    virtual void Update(float /*frameTime*/) {}
    virtual bool FunctionExists(const char* /*name*/) { return false; }
    virtual void CallFunction(const char* /*name*/) {}
    // The shutdown callback of RegisterShutdownCallback, then every LUAFunction released.
    virtual void CallShutdownCallback() {}
    // "InputMapperDeactivateAll()" and the four input callback lists cleared.
    virtual void ResetInputMappers() {}
    virtual void ReleaseRegistryRefs() {}
    // The state closed once the script steps of shutdown are done, so no proxy outlives
    // the objects the rest of shutdown deletes.
    virtual void Shutdown() {}
};

// Scene drawing (opening and removing scenes, the agent set-up pass, the module property
// handles and the game logic are called directly).
struct SceneService {
    virtual ~SceneService() = default;
    virtual void RenderScenes() {}
};

// The sound system and its buses.
struct AudioService {
    virtual ~AudioService() = default;
    virtual void Initialize() {}
    virtual void InitializeBuses() {}
    virtual void Update() {}
    virtual void Shutdown() {}
    // Pauses every playing channel and mutes the master group and buses, or the reverse.
    virtual void SetPaused(bool /*paused*/) {}
};

// Playback controllers, animation, chores, movement, cameras and periodic objects.
struct AnimationService {
    virtual ~AnimationService() = default;
    // Fills the mixers' table of 512 full weights.
    virtual void InitFullWeights();
    virtual void UpdateControllers(float /*frameTime*/, float /*rawFrameTime*/) {}
    virtual void KillAllControllers() {}
    virtual void CollectReleasedControllers() {}
    // Marks every root controller to resynchronise after a pause.
    virtual void ResynchroniseControllers() {}
    virtual void UpdateChoreAgents() {}
    virtual void UpdateAnimationManager() {}
    virtual void UpdateNavCams() {}
    virtual void UpdateMovers(float /*frameTime*/) {}
    virtual void UpdateWalkAnimators(float /*frameTime*/) {}
    virtual void ResetActingPalettes() {}
    virtual void ReleaseStyleGuide() {}
};

// Languages, dialogs and their resources.
struct DialogService {
    virtual ~DialogService() = default;
    virtual bool IsDlg20SystemEnabled() { return false; }
    virtual void InitializeDlgManager() {}
    virtual void ShutdownDlgManager() {}
    virtual void UpdateDialogManager() {}
    virtual void ResetDialogManager() {}
    virtual void ResetDialogUIAndStopAll() {}
    // The shutdown step "DialogUI::Reset": the dialog UI, then the dialog manager's
    // shutdown (which also clears the dialogs' runtime state).
    virtual void ShutdownDialogUIAndManager() {}
    virtual void ClearNoteCategories() {}
    virtual void ReleaseLanguageDatabase() {}
    virtual void ShutdownLanguageManager() {}
    // Reactions to preference keys.
    virtual void OnLanguageDatabase(const String& /*name*/) {}
    // The language registry's and the dialog resources' reactions to "Game Language".
    virtual void OnGameLanguage(const String& /*language*/) {}
    virtual void OnDialogLanguage(const String& /*language*/) {}
    virtual void OnDialogSystem2(bool /*enabled*/) {}
    virtual void OnDialogDebugging(bool /*enabled*/) {}
    virtual void OnChoicePresentationProperties(const void* /*handle*/) {}
};

// Saved games and the store platforms. The store slots run the store layers in their
// places (SteamLayer(), GalaxyLayer()) in every implementation that keeps them.
struct GameServices {
    virtual ~GameServices() = default;
    virtual void InitializeSaveLoad() {}
    virtual void UpdateSaveLoad() {}
    virtual void ShutdownSaveLoad() {}
    virtual void UpdateSteam();
    virtual void UpdateGog();
    virtual void ShutdownMail() {}
};

// The preferences chain: "qmcache:prefs.prop", "<User>/prefs.prop", "project.prop" and
// its "project_*.prop" parents, key callbacks and usage counters.
struct PreferencesService {
    virtual ~PreferencesService() = default;
    virtual void Create() {}
    virtual void CreateUserLocation() {}
    virtual void CreateTempLocation() {}
    virtual void LoadPrefs() {}
    virtual void LoadProjectProperties() {}
    // The scripts' memory cap and call-time limit, and the most bytes one resource load may
    // decode, from the loaded preferences.
    virtual void ApplyScriptLimits() {}
    virtual void InstallPropertyFiles(bool /*reinstall*/) {}
    // The usage counters of a shutdown that is not a restart.
    virtual void RecordShutdownUsage(double /*totalGameTime*/) {}
    // "Timed Text Seconds Per Letter" and "Timed Text Min Seconds" back to their defaults.
    virtual void ResetTimedText() {}
    // Queues the write of "prefs.prop"; false when nothing was queued.
    virtual bool SavePrefs() { return false; }
    virtual void WaitForPendingWrites() {}
    virtual void Release() {}
    virtual bool IsLoaded() { return false; }
    // "Windowed" through the whole chain; true when missing.
    virtual bool GetWindowed() { return true; }
    // Whether the project lets synchronised folders run resource descriptions: the bool
    // "Enable SyncFs Resource Descriptions" of "project.prop" and its parents, as
    // LoadProjectProperties found it; never the player's preferences. False by default.
    virtual bool ProjectEnablesSyncFsResourceDescriptions() { return false; }
};

// The table the engine calls through. Every slot always holds an object: the base
// above until a subsystem installs its own.
struct EngineSubsystems {
    OnlineServices* online;
    ObjectCacheService* objectCache;
    ResourceSetService* resourceSets;
    WindowService* window;
    InputService* input;
    ScriptService* script;
    SceneService* scene;
    AudioService* audio;
    AnimationService* animation;
    DialogService* dialog;
    GameServices* game;
    PreferencesService* preferences;

    static EngineSubsystems& Get();
    // Puts every slot back to its do-nothing base (a fresh placeholder window included).
    static void RestoreDefaults();
};
