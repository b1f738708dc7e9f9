#include "Platform/GalaxyApi.h"

namespace plat {

// The library is never bound: the base answers "absent" to every call.
GalaxyApi& RealGalaxyApi() {
    static GalaxyApi api;
    return api;
}

}  // namespace plat
