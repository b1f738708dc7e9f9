#include "app/EngineOnlineServices.h"

#include "app/FrameTimer.h"
#include "core/EventFrame.h"
#include "core/EventLog.h"
#include "online/EventLogManager.h"
#include "online/HttpManager.h"
#include "online/NetworkCacheMgr.h"
#include "online/SyncFsManager.h"
#include "online/SessionLog.h"
#include "resource/ResourceDirectory.h"
#include "resource/ResourceFramer.h"
#include "script/ResourceAssembly.h"

namespace {

int32_t FrameTimerCount() { return static_cast<int32_t>(FrameTimer::GetFrameCount()); }

} // namespace

void EngineOnlineServices::CreateEventLogs() {
    EventFrame::SetFrameNumberSource(&FrameTimerCount);
    EventFrame::Initialize();
}

void EngineOnlineServices::DestroyEventLogs() { EventFrame::Shutdown(); }

void EngineOnlineServices::LogEngineShutdown(int64_t gameSeconds) {
    static const Symbol kKey("Engine Shutdown");
    EventFrame::Begin(__FILE__, __LINE__);
    EventLog::AddInt64Item(kKey, gameSeconds, 10, eEventItem_Accumulate);
    EventFrame::End();
}

void EngineOnlineServices::BeginFrame() { EventFrame::Begin(__FILE__, __LINE__); }

void EngineOnlineServices::LogFrame(double rawFrameTime, int64_t frameCount) {
    static const Symbol kFrameTime("Frame Time");
    static const Symbol kFrame("Frame");
    if (rawFrameTime > kSlowFrameSeconds) EventLog::AddDoubleItem(kFrameTime, rawFrameTime, 10, eEventItem_Set);
    EventLog::AddInt64Item(kFrame, frameCount, 0, eEventItem_Set);
    EventFrame::End();
}

void EngineOnlineServices::InitializeSessionLog() {
    SessionLog::SetHost(&mHost);
    EventLogManager::Create();
}

void EngineOnlineServices::ShutdownSessionLog() {
    EventLogManager::Destroy();
    SessionLog::SetHost(nullptr);
}

EngineOnlineServices::~EngineOnlineServices() {
    // The session log must not keep a host that goes with this object.
    if (SessionLog::GetHost() == &mHost) SessionLog::SetHost(nullptr);
    if (NetworkCacheMgr* cache = NetworkCacheMgr::Get(); cache && cache->GetHost() == &mHost) NetworkCacheMgr::Shutdown();
}

void EngineOnlineServices::CreateHttp() { HttpManager::Create(&mHost); }

void EngineOnlineServices::DestroyHttp() { HttpManager::Shutdown(); }

void EngineOnlineServices::CreateNetworkCache() { NetworkCacheMgr::Initialize(&mHost); }

void EngineOnlineServices::DestroyNetworkCache() { NetworkCacheMgr::Shutdown(); }

void EngineOnlineServices::InitializeSyncFs() { SyncFs::Manager::Get().Initialize(&mHost); }

void EngineOnlineServices::ScanSyncFsResourceDescriptions(bool enabled) {
    ResourceFramer* framer = ResourceFramer::Get();
    if (!enabled || !framer) return;
    std::vector<ResourceDirectory*> folders;
    for (const Ptr<ResourceDirectory>& folder : SyncFs::Manager::Get().GetStartupDirectories())
        folders.push_back(folder.get());
    ResourceAssembly assembly;
    framer->ScanMoreGameData(folders, assembly);
}

void EngineOnlineServices::UpdateSyncFs() { SyncFs::Manager::Get().Update(); }

void EngineOnlineServices::ShutdownSyncFs() {
    SyncFs::Manager::Get().Reset();
    SyncFs::Manager::Get().DropHost(&mHost); // the next start-up gives it again
}
