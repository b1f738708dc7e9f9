#include "app/StoreLayer.h"

#include <atomic>

namespace {
StoreLayer sInertLayer;
std::atomic<StoreLayer*> spSteam{nullptr};
std::atomic<StoreLayer*> spGalaxy{nullptr};

StoreLayer& Installed(const std::atomic<StoreLayer*>& place) {
    StoreLayer* layer = place.load(std::memory_order_acquire);
    return layer ? *layer : sInertLayer;
}
} // namespace

StoreLayer& SteamLayer() { return Installed(spSteam); }
StoreLayer& GalaxyLayer() { return Installed(spGalaxy); }
void InstallSteamLayer(StoreLayer* layer) { spSteam.store(layer, std::memory_order_release); }
void InstallGalaxyLayer(StoreLayer* layer) { spGalaxy.store(layer, std::memory_order_release); }
