#pragma once
// SaveLoadManager: starts a new game, loads a saved game and saves the game, and owns the
// runtime property sets (sets that exist only while the game runs, kept loaded in the
// object cache at a "qmcache:" address, flagged PropertySet::eRuntimeSet, and stored in
// and restored from each saved game).
//
// A save is carried out at once. A new game or a load is only recorded (each request
// replaces the other) and carried out by Update, which the frame loop calls once per
// frame in which game time advanced, before the script update. A saved game is a
// ResourceBundle holding the SaveGame record "default.save" and one PropertySet entry per
// saved runtime set. See docs/saved-games.md. Main thread only.
#include "core/String.h"
#include "core/Symbol.h"
#include "meta/List.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "resource/ResourceBundle.h"
#include "resource/SaveGame.h"
#include "resource/SaveLoadWorld.h"

class SaveLoadManager {
public:
    // Event-log source name and item severity of every frame the manager records.
    static constexpr const char* kEventSource = "SaveLoadManager";
    static constexpr int kEventSeverity = 10;

    // Makes the one instance (engine initialise). Harmless when it exists.
    static void Initialize();
    // Destroys the instance, then ClearRuntimeProperties(true).
    static void Shutdown();
    // The instance; null before Initialize and after Shutdown.
    static SaveLoadManager* Get() { return spInstance; }

    // The game side (null restores the do-nothing base). Not owned; must outlive its use.
    static void SetWorld(SaveLoadWorld* world);
    static SaveLoadWorld& GetWorld();

    // Records a load of bundle (logged "Time", "Loading"); the pending new game goes.
    // Nothing without an instance.
    static void RequestLoadGame(const Handle<ResourceBundle>& bundle);
    // Records a new game (logged "Time", "New Game"); the pending load goes.
    static void RequestNewGame(const String& name, const List<Symbol>& sets);

    // Whether name can start a new game: its extension is exactly "lua".
    static bool IsNewGameScriptName(const String& name);

    // The per-frame step: carries a pending request out. True when a new game or a load
    // was carried out. A load whose bundle cannot be had empties both requests without a
    // tear-down. A new game whose name's extension is not exactly "lua", or a bundle
    // without a readable record, is reported once on "SaveLoad" and dropped before the
    // tear-down: false, the game goes on as it was.
    static bool Update();

    // Saves the game into the bundle at address (found or made, held locked), created in
    // its location when missing, then stored through the bundle's sibling-file write. On
    // success the preferences are written too. False without bundle or location, or when
    // the bundle could not be filled or its write not started: the old file stays.
    static bool SaveGame(const ResourceAddressString& address);
    // Writes the game state into bundle in memory (not stored). False when the bundle
    // gives no "default.save" record.
    static bool SaveGameToBundle(ResourceBundle& bundle);

    // The runtime set of name: the loaded one at its "qmcache:" address, else a new empty
    // set flagged eRuntimeSet in a KeepLoaded record. Empty without an object cache.
    static Handle<PropertySet> CreateRuntimePropertySet(Symbol name);
    // The loaded set of the "qmcache:" name, else a new empty set with newSetFlags in a
    // record of that name (reused when it is in the cache); kept loaded. Empty without an
    // object cache.
    static Handle<PropertySet> FindOrCreateCachedSet(Symbol name, uint32_t newSetFlags);
    // Every loaded runtime set: one only this call holds is released from the cache; one
    // held elsewhere loses its keys and key callbacks and eNotInSavedGames. releaseAll
    // also clears KeepLoaded on the latter.
    static void ClearRuntimeProperties(bool releaseAll);

    // Applies the last load's agent entries from the last to the first; an entry whose
    // agent exists is applied and removed, the others stay for a later pass. Called after
    // each agent set-up pass that set up new agents.
    static void ApplyLoadedAgentInfo();

    // ---- state, for the program and tests
    const String& GetPendingNewGame() const { return mNewGameName; }
    const List<Symbol>& GetPendingPatchSets() const { return mNewGamePatchSets; }
    const Handle<ResourceBundle>& GetPendingLoad() const { return mhPendingLoad; }
    const Handle<::SaveGame>& GetLoadedSave() const { return mhLoadedSave; }
    const DCArray<::SaveGame::AgentInfo>& GetLoadedAgentInfo() const { return mLoadedAgentInfo; }

private:
    SaveLoadManager() = default;
    void TearDown();
    bool CarryOutLoad();

    String mNewGameName;
    Handle<ResourceBundle> mhPendingLoad;
    Handle<::SaveGame> mhLoadedSave;
    DCArray<::SaveGame::AgentInfo> mLoadedAgentInfo;
    List<Symbol> mNewGamePatchSets;

    static SaveLoadManager* spInstance;
};
