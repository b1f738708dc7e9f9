#include "online/HttpManager.h"

#include <atomic>
#include <thread>

namespace {

std::atomic<HttpManager*> gHttpManager{nullptr};
std::atomic<int32_t> gHttpInFlightCount{0};
std::atomic<bool> gHttpAborting{false};
std::atomic<int64_t> gHttpShutdownGraceMs{10000};

// Sleeps 10 ms at a time while requests are in flight, at most until deadline (none: no limit).
void HttpWaitForRequests(const std::chrono::steady_clock::time_point* deadline) {
    while (gHttpInFlightCount.load() > 0) {
        if (deadline && std::chrono::steady_clock::now() >= *deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

void HttpManager::Create() {
    if (!gHttpManager.load())
        gHttpManager.store(new HttpManager());
}

void HttpManager::Shutdown() {
    HttpManager* manager = gHttpManager.load();
    if (!manager)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(gHttpShutdownGraceMs.load());
    HttpWaitForRequests(&deadline);
    if (gHttpInFlightCount.load() > 0) {
        gHttpAborting.store(true);
        HttpWaitForRequests(nullptr);
    }
    gHttpManager.store(nullptr);
    delete manager;
    gHttpAborting.store(false);
}

HttpManager* HttpManager::Get() {
    return gHttpManager.load();
}

void HttpManager::BeginRequest() {
    gHttpInFlightCount.fetch_add(1);
}

void HttpManager::EndRequest() {
    gHttpInFlightCount.fetch_sub(1);
}

int32_t HttpManager::GetInFlightCount() {
    return gHttpInFlightCount.load();
}

void HttpManager::SetShutdownGrace(std::chrono::milliseconds grace) {
    gHttpShutdownGraceMs.store(grace.count());
}

bool HttpManager::IsAborting() {
    return gHttpAborting.load();
}
