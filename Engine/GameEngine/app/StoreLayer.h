#pragma once
// A store platform (Steam, GOG Galaxy) as the platform object uses it. Neither store's
// library is present on this system, so the layer in each place is inert: never active,
// every query false or empty, every action nothing. Tests install a layer of their own.
#include <cstdint>
#include <vector>

#include "core/String.h"

// One achievement as a store layer knows it.
struct StoreAchievement {
    String mName;       // the name scripts ask for
    String mId;         // the store's identifier text
    bool mbAchieved = false;
};

class StoreLayer {
public:
    virtual ~StoreLayer() = default;

    // Makes the layer's state once (the library loads on a later frame).
    virtual void Prepare() {}
    // Ends the layer at the final shutdown.
    virtual void Shutdown() {}
    // Whether the store runs. Called from any thread.
    virtual bool IsActive() const { return false; }
    // The store's 64-bit user id; false when there is none. Called from any thread.
    virtual bool GetUserID(uint64_t&) const { return false; }

    // True when the store's overlay showed the page.
    virtual bool OpenOverlayWebPage(const String&) { return false; }
    virtual void OpenAchievementOverlay() {}
    virtual void UnlockAchievement(const String&) {}
    // Adds the name when the layer does not know it yet, reading its state from the store.
    virtual void FindOrAddAchievement(const String&) {}
    // out := every achievement the layer knows (the names asked for so far).
    virtual void GetAchievements(std::vector<StoreAchievement>& out) const { out.clear(); }
    virtual bool SetStatInt(const String&, int32_t) { return false; }
    virtual bool SetStatFloat(const String&, float) { return false; }
    // False, out untouched, when the statistic is unknown.
    virtual bool GetStatInt(const String&, int32_t&) { return false; }
    virtual bool GetStatFloat(const String&, float&) { return false; }
    virtual void ResetStats(bool /*achievementsToo*/) {}
    // Steam's rich presence (key, value); the Galaxy layer shows the value as its status.
    virtual void SetPresence(const String&, const String&) {}
};

// The layer in each place: the installed one, else the inert one. Any thread.
StoreLayer& SteamLayer();
StoreLayer& GalaxyLayer();
// Installs layer in its place (null: the inert one again). The caller keeps it alive
// while it is installed and installs it before other threads ask.
void InstallSteamLayer(StoreLayer* layer);
void InstallGalaxyLayer(StoreLayer* layer);
