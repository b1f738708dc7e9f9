#pragma once
// The process's session id: the seconds since 1970 at the first engine initialisation.
// It names the session log and is kept over engine restarts.
#include <cstdint>

namespace SessionID {

// Takes the id from the wall clock when it is still 0; returns it.
uint64_t Init();
// The id; 0 before the first Init.
uint64_t Get();

} // namespace SessionID
