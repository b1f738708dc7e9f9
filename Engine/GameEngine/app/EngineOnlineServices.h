#pragma once
// The online-services seam as far as the engine has it: the event frames' registry made
// at start-up ("EventLogManager::Create") and destroyed at every shutdown, a restart's
// included ("EventLogManager::Destroy"), the frame's own event frame and the
// "Engine Shutdown" event; the event-log manager of the stores, made at every start-up
// ("SessionLog::Initialize") and destroyed, its stores saved, at every shutdown
// ("SessionLog::Shutdown"); the web request manager ("HttpManager::Create", and
// "HttpManager::Destroy", which waits for the requests in flight); the network document
// cache ("NetworkCacheMgr::Create" / "NetworkCacheMgr::Destroy"). The rest of the seam keeps
// its do-nothing base. Main thread only.
#include "app/EngineOnlineHost.h"
#include "app/EngineSubsystems.h"

class EngineOnlineServices : public OnlineServices {
public:
    EngineOnlineServices() = default;
    ~EngineOnlineServices() override;
    // Gives the event frames the frame timer's count, then makes the registry.
    void CreateEventLogs() override;
    void DestroyEventLogs() override;
    void LogEngineShutdown(int64_t gameSeconds) override;
    void BeginFrame() override;
    void LogFrame(double rawFrameTime, int64_t frameCount) override;
    // EventLogManager::Create / EventLogManager::Destroy.
    void InitializeSessionLog() override;
    void ShutdownSessionLog() override;
    // HttpManager::Create with this object's host / HttpManager::Shutdown.
    void CreateHttp() override;
    void DestroyHttp() override;
    // NetworkCacheMgr::Initialize with this object's host / NetworkCacheMgr::Shutdown.
    void CreateNetworkCache() override;
    void DestroyNetworkCache() override;
    // The synchronised file systems' registry: Initialize with this object's host, the
    // scan of their folders for resource descriptions when the project allows it, the
    // frame's Update, and Reset at shutdown.
    void InitializeSyncFs() override;
    // When enabled: the resource framer's later scan (ResourceAssembly) of the folders of
    // the systems the start-up found; nothing without a framer.
    void ScanSyncFsResourceDescriptions(bool enabled) override;
    void UpdateSyncFs() override;
    void ShutdownSyncFs() override;

    // A frame slower than this (raw seconds) records "Frame Time", which makes it an event.
    static constexpr double kSlowFrameSeconds = 0.5;

private:
    EngineOnlineHost mHost;
};
