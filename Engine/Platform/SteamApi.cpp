#include "Platform/SteamApi.h"

namespace plat {

// The library is never bound: the base answers "absent" to every call.
SteamApi& RealSteamApi() {
    static SteamApi api;
    return api;
}

}  // namespace plat
