#pragma once
// Whether the internet seems reachable: a host-name lookup that gives up in time.
#include <chrono>

namespace plat {

// True when `host` resolves to an address within `timeout`. False when it does not
// resolve, when the time runs out (the lookup then finishes unseen in the
// background), for an empty host, or when 4 earlier lookups are still running (so a
// dead network cannot pile up threads). Returns within `timeout` plus scheduling time.
bool CanResolveHost(const char* host, std::chrono::milliseconds timeout);

}  // namespace plat
