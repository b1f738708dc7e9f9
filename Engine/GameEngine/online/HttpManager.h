#pragma once
// The one web-request manager: made at engine initialisation, destroyed at shutdown, and
// the count of requests in flight that shutdown waits on. Shutdown never waits forever: after
// a grace period (10 s) it asks every running transfer to stop (each transfer's progress
// callback reads IsAborting) and waits for them to end.
#include <chrono>
#include <cstdint>

class HttpManager {
public:
    // Makes the manager when there is none. Main thread.
    static void Create();
    // Waits for the requests in flight (polling every 10 ms), aborting them after the grace
    // period, then destroys the manager. Nothing without a manager. Main thread.
    static void Shutdown();
    // Null before Create and after Shutdown.
    static HttpManager* Get();

    // A request counts itself from its start to its end.
    static void BeginRequest();
    static void EndRequest();
    static int32_t GetInFlightCount();

    // How long Shutdown waits before it aborts the transfers still running (tests shorten it).
    static void SetShutdownGrace(std::chrono::milliseconds grace);
    // True while Shutdown is aborting: a running transfer stops, a new one fails at once.
    static bool IsAborting();

private:
    HttpManager() = default;
    ~HttpManager() = default;
};
