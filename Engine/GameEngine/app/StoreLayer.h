#pragma once
// A store platform (Steam, GOG Galaxy) as the platform object and the frame loop use it.
// The layer in each place is the store's own (SteamStoreLayer, GalaxyStoreLayer) over the
// real store interface, which binds no library: it stays inactive, every query false or
// empty, every action nothing. Tests install layers of their own (the store layers over
// fake interfaces, or fakes of this class).
#include <cstdint>
#include <vector>

#include "core/String.h"

// One achievement as a store layer knows it.
struct StoreAchievement {
    String mName;       // the key of the script's table (Galaxy: its own name)
    String mId;         // the table entry's "id"
    bool mbAchieved = false;
};

class StoreLayer {
public:
    virtual ~StoreLayer() = default;

    // Makes the layer's state once (the library loads on a later frame).
    virtual void Prepare() {}
    // Once per frame with game time: the first call after Prepare tries the library.
    virtual void Update() {}
    // Ends the layer at the final shutdown.
    virtual void Shutdown() {}
    // Whether the store runs. Called from any thread.
    virtual bool IsActive() const { return false; }
    // The store's 64-bit user id; 0 when no user is signed in. Called from any thread.
    virtual uint64_t GetUserID() const { return 0; }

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

// The layer in each place: the installed one, else the store's layer over the real
// interface. Any thread.
StoreLayer& SteamLayer();
StoreLayer& GalaxyLayer();
// Installs layer in its place (null: the real one again). The caller keeps it alive
// while it is installed and installs it before other threads ask.
void InstallSteamLayer(StoreLayer* layer);
void InstallGalaxyLayer(StoreLayer* layer);
