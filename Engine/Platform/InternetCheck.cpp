#include "Platform/InternetCheck.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <string>
#include <sys/socket.h>
#include <thread>

namespace plat {
namespace {

constexpr int kMaxRunning = 4;
std::atomic<int> gRunning{0};

struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool resolved = false;
};

}  // namespace

bool CanResolveHost(const char* host, std::chrono::milliseconds timeout) {
    if (!host || !*host)
        return false;
    if (gRunning.fetch_add(1) >= kMaxRunning) {
        gRunning.fetch_sub(1);
        return false;
    }
    // The worker owns a share of the state, so it may outlive this call.
    auto lookup = std::make_shared<Lookup>();
    try {
        std::thread([lookup, name = std::string(host)] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* result = nullptr;
            bool ok = ::getaddrinfo(name.c_str(), nullptr, &hints, &result) == 0 && result;
            if (result)
                ::freeaddrinfo(result);
            {
                std::lock_guard<std::mutex> hold(lookup->mutex);
                lookup->finished = true;
                lookup->resolved = ok;
            }
            lookup->done.notify_all();
            gRunning.fetch_sub(1);
        }).detach();
    } catch (...) {
        gRunning.fetch_sub(1);
        return false;
    }
    std::unique_lock<std::mutex> hold(lookup->mutex);
    lookup->done.wait_for(hold, timeout, [&] { return lookup->finished; });
    return lookup->finished && lookup->resolved;
}

}  // namespace plat
