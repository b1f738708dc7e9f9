#include "app/StoreLayer.h"

#include <atomic>

#include "app/GalaxyStoreLayer.h"
#include "app/SteamStoreLayer.h"

namespace {
std::atomic<StoreLayer*> spSteam{nullptr};
std::atomic<StoreLayer*> spGalaxy{nullptr};

// The store layers over the real interfaces, made on first use and kept to the end.
StoreLayer& RealSteam() {
    static SteamStoreLayer layer(plat::RealSteamApi());
    return layer;
}
StoreLayer& RealGalaxy() {
    static GalaxyStoreLayer layer(plat::RealGalaxyApi());
    return layer;
}
} // namespace

StoreLayer& SteamLayer() {
    StoreLayer* layer = spSteam.load(std::memory_order_acquire);
    return layer ? *layer : RealSteam();
}
StoreLayer& GalaxyLayer() {
    StoreLayer* layer = spGalaxy.load(std::memory_order_acquire);
    return layer ? *layer : RealGalaxy();
}
void InstallSteamLayer(StoreLayer* layer) { spSteam.store(layer, std::memory_order_release); }
void InstallGalaxyLayer(StoreLayer* layer) { spGalaxy.store(layer, std::memory_order_release); }
