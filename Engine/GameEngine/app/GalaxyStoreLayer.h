#pragma once
// The GOG Galaxy store layer: loads the store's library on the first frame after Prepare,
// initialises it with the game's client credentials, signs the user in (the frame waits,
// at most kSignInLimitSeconds), keeps the user's achievement states, unlocks
// achievements, sets and reads statistics, stores them and sets the presence status. What
// happens is printed to the engine console. When the library is absent or does not
// initialise the layer stays inactive for good, answering false or nothing, silently.
// Everything but IsActive and GetUserID runs on the main thread; notifications arrive
// inside Update.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Platform/GalaxyApi.h"
#include "app/StoreLayer.h"

// The game's client credentials: an id of 17 decimal digits and a secret of 64 lower-case
// hexadecimal characters. The defaults are placeholders of that shape, not a real
// game's; a release build puts its own in.
struct GalaxyCredentials {
    std::string mClientId = "00000000000000000";
    std::string mClientSecret = std::string(64, '0');
};

class GalaxyStoreLayer final : public StoreLayer {
public:
    // The sign-in wait of the first frame ends after this long without an answer.
    static constexpr double kSignInLimitSeconds = 10.0;
    // Seconds on a steady clock; and the pause between two polls of the sign-in wait.
    using Clock = std::function<double()>;
    using Pause = std::function<void()>;

    explicit GalaxyStoreLayer(plat::GalaxyApi& api, GalaxyCredentials credentials = {});
    ~GalaxyStoreLayer() override;
    GalaxyStoreLayer(const GalaxyStoreLayer&) = delete;
    GalaxyStoreLayer& operator=(const GalaxyStoreLayer&) = delete;

    // Once: prepared, not active. The library is tried by the next Update.
    void Prepare() override;
    // Unprepared: nothing. First call: loads and initialises the library (a failed Init,
    // or one that leaves an error, resets the instance and leaves the layer inactive for
    // good), then signs in and polls until an answer or the limit. Active: polls the
    // notifications, then FlushStats.
    void Update() override;
    // Prepared: the listeners unregistered (types 12, 13, 14, 7) and the manager gone,
    // an active library freed.
    void Shutdown() override;
    bool IsActive() const override { return mbActive.load(std::memory_order_acquire); }
    // The Galaxy ID while the user is signed in, else 0.
    uint64_t GetUserID() const override;

    // Ready: sets it unchanged and marks the statistics for storing.
    void UnlockAchievement(const String& id) override;
    // A manager: the entry of id, added when new under its Galaxy name (every "." an
    // "_"); once statistics are in, a new entry's state is asked at once.
    void FindOrAddAchievement(const String& id) override;
    // Ready: every entry ascending by id, as {Galaxy name, Galaxy name with every "_" a
    // ".", achieved}; else nothing.
    void GetAchievements(std::vector<StoreAchievement>& out) const override;
    // Ready: true when the call raised no error; else false.
    bool SetStatInt(const String& name, int32_t value) override;
    bool SetStatFloat(const String& name, float value) override;
    bool GetStatInt(const String& name, int32_t& out) override;
    bool GetStatFloat(const String& name, float& out) override;
    // Ready and achievementsToo: resets, then every entry is not achieved; a failed
    // reset prints "error resetting stats\n" and keeps them. achievementsToo false:
    // nothing.
    void ResetStats(bool achievementsToo) override;
    // Ready: the value becomes the "status" presence; a failure prints
    // "error SetRichPresenceContext\n". The key is not used.
    void SetPresence(const String& key, const String& value) override;
    // Pending statistics are stored; a failed store, or one that leaves an error, stays
    // pending for the next frame.
    void FlushStats();

    bool IsPrepared() const { return mbPrepared; }
    bool WasAttempted() const { return mbAttempted; }
    // A manager exists, the statistics are in and the user is signed in.
    bool IsReady() const;
    // Test seam: the clock and pause of the sign-in wait (defaults: the monotonic clock,
    // a 5 ms sleep).
    void SetSignInClock(Clock clock, Pause pause);

private:
    class Manager;

    plat::GalaxyApi& mApi;
    GalaxyCredentials mCredentials;
    Clock mClock;
    Pause mPause;
    bool mbPrepared = false;
    bool mbAttempted = false;
    std::atomic<bool> mbActive{false};
    std::unique_ptr<Manager> mpManager;
};
