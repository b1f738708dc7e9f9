#pragma once
// The Steam store layer: loads the store's library on the first frame after Prepare,
// keeps the user's achievement states, unlocks achievements, sets and reads statistics,
// stores them, sets rich presence and opens the overlay. When the library is absent or
// does not initialise the layer stays inactive for good and every operation answers
// false, nothing or an empty list. Everything but IsActive and GetUserID runs on the
// main thread; notices arrive inside Update.
#include <atomic>
#include <map>
#include <memory>

#include "Platform/SteamApi.h"
#include "app/StoreLayer.h"

class SteamStoreLayer final : public StoreLayer {
public:
    explicit SteamStoreLayer(plat::SteamApi& api);
    ~SteamStoreLayer() override;
    SteamStoreLayer(const SteamStoreLayer&) = delete;
    SteamStoreLayer& operator=(const SteamStoreLayer&) = delete;

    // Once: prepared, not active. The library is tried by the next Update.
    void Prepare() override;
    // Unprepared: nothing. First call: loads and initialises the library (never again,
    // whatever the outcome). Active: runs the notices, then FlushStats.
    void Update() override;
    // Prepared: the manager goes (its callbacks unregistered), an active library is freed.
    void Shutdown() override;
    bool IsActive() const override { return mbActive.load(std::memory_order_acquire); }
    // The Steam ID while a user is logged on, else 0.
    uint64_t GetUserID() const override;

    // Ready (statistics received) and the overlay enabled: shows the page, true.
    bool OpenOverlayWebPage(const String& url) override;
    // Ready: the overlay's "Achievements".
    void OpenAchievementOverlay() override;
    // Ready: sets it and marks the statistics for storing. Before that nothing is queued.
    void UnlockAchievement(const String& id) override;
    // A manager: the entry of id, added as not achieved when new; once statistics are in,
    // a new entry's state is read at once.
    void FindOrAddAchievement(const String& id) override;
    // Ready: every entry ascending by id, as {id, id, achieved}; else nothing.
    void GetAchievements(std::vector<StoreAchievement>& out) const override;
    // Ready: the store's answer; else false.
    bool SetStatInt(const String& name, int32_t value) override;
    bool SetStatFloat(const String& name, float value) override;
    bool GetStatInt(const String& name, int32_t& out) override;
    bool GetStatFloat(const String& name, float& out) override;
    // Ready: resets; when that succeeds and achievementsToo, every entry is not achieved.
    void ResetStats(bool achievementsToo) override;
    // Ready: rich presence with the key cut to 63 bytes and the value to 255.
    void SetPresence(const String& key, const String& value) override;
    // Pending statistics are stored; a failed store is tried again next time.
    void FlushStats();

    bool IsPrepared() const { return mbPrepared; }
    bool WasAttempted() const { return mbAttempted; }
    // A manager exists and the user's statistics have arrived.
    bool IsReady() const;

private:
    class Manager;

    plat::SteamApi& mApi;
    bool mbPrepared = false;
    bool mbAttempted = false;
    std::atomic<bool> mbActive{false};
    std::unique_ptr<Manager> mpManager;
};
