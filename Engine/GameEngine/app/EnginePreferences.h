#pragma once
// The engine's preferences: one property set made at every initialise, filled from
// "<User>/prefs.prop", given the engine's key callbacks and usage counters, and written
// back (through PendingPrefsWrites) at every shutdown. With an object cache the set is
// its record "qmcache:prefs.prop" (KeepLoaded) and "project.prop", with every
// "project_*.prop" of "<Project>" as its parents, is the set's parent. Main thread only.
#include <string>
#include <vector>

#include "app/EngineSubsystems.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "resource/Handle.h"
#include "resource/PropertyResourceFile.h"

class PropertySet;
class ResourceConcreteLocation;
void PtrModifyRefCount(ResourceConcreteLocation* location, int delta);

// What the engine's key callbacks store, read by the sound system, subtitles and chores.
struct PreferenceValues {
    float volumeMaster = 1.0f, volumeVoice = 1.0f, volumeSound = 1.0f, volumeMusic = 1.0f,
          volumeAmbient = 1.0f;
    float mixMaster = 1.0f, mixVoice = 1.0f, mixSound = 1.0f, mixMusic = 1.0f, mixAmbient = 1.0f;
    bool langRespectVolumeContribution = false;
    bool subtitlesEnabled = true;
    bool choreFilterIncludesNonskeleton = false;
};

class EnginePreferences final : public PreferencesService {
public:
    EnginePreferences() = default;
    ~EnginePreferences() override;
    EnginePreferences(const EnginePreferences&) = delete;
    EnginePreferences& operator=(const EnginePreferences&) = delete;

    void Create() override;
    // "<User>" and "<Temp>" over the platform's folders for "Project Name" ("default"
    // when missing); nothing when the platform makes none.
    void CreateUserLocation() override;
    void CreateTempLocation() override;
    // "prefs.prop" of "<User>" merged into the preferences (its keys overwrite), or made
    // empty when missing. Nothing without "<User>/". A file that does not read (cut
    // short, not a stored set, a type version that differs, too large) is reported once
    // and moved aside as "prefs.prop.corrupt" (the newest three kept), and an empty file
    // takes its place; one that cannot be moved is left as it is and SavePrefs then
    // writes nothing over it.
    void LoadPrefs() override;
    // "project.prop" of "<Project>" (made empty in "<Project>/Properties/" when missing)
    // with every loadable "project_*.prop" as a parent; its own keys move into the
    // preferences, overriding "prefs.prop", and it becomes the preferences' parent, so a
    // "prefs.prop" key hides a "project_*.prop" key. Nothing without an object cache.
    // "Enable SyncFs Resource Descriptions" is read from the project's set (own keys and
    // parents) before its keys move, so the player's preferences cannot set it.
    void LoadProjectProperties() override;
    bool ProjectEnablesSyncFsResourceDescriptions() override { return mbSyncFsDescriptions; }
    // "Script Memory MB" (a whole number from 1 to 65536; default 512) caps the scripts'
    // memory in every run. In a run that times script calls (SetTimesScriptCalls: the
    // headless ones) "Script Call Seconds" (0 for none; default 30) is the longest one call
    // may run; other runs have no such limit. A value of another type or out of range keeps
    // the default. "Load Limit MB" (a whole number from 1 to 4096; default 256) is the most
    // bytes one resource load may decode, out of range keeping the default.
    void ApplyScriptLimits() override;
    void SetTimesScriptCalls(bool timed) { mbTimesScriptCalls = timed; }
    // The key callbacks in the engine's order, "System Language", "Usage Launch Count" + 1
    // and the usage texts, then every plain callback once with its key's value.
    void InstallPropertyFiles(bool reinstall) override;
    void RecordShutdownUsage(double totalGameTime) override;
    void ResetTimedText() override;
    // False for a program file named exactly "autorun.exe", without a preferences set,
    // after a stored file that could not be read nor moved aside, or when nothing could
    // be queued.
    bool SavePrefs() override;
    void WaitForPendingWrites() override;
    void Release() override;
    bool IsLoaded() override;
    bool GetWindowed() override;

    // The set; null outside initialise .. shutdown.
    PropertySet* Get() const { return mpPrefs; }
    const PreferenceValues& GetValues() const { return mValues; }
    // "Timed Text Min Seconds" (1.0) and "Timed Text Seconds Per Letter" (0.075).
    float GetTimedTextMinSeconds() const;
    float GetTimedTextSecondsPerLetter() const;

    // Tests: every engine key callback appends its key name here while set.
    void SetCallbackTrace(std::vector<std::string>* trace) { mpCallbackTrace = trace; }

    // The installed preferences (the object in EngineSubsystems, when it is one of these).
    static EnginePreferences* GetInstalled();

private:
    template <class T> friend class PrefKeyCallback;
    void Note(const char* key);

    PropertySet* mpPrefs = nullptr;
    // The set's cache record, locked so no flush deletes the set under us.
    HandleLock<PropertySet> mhPrefs;
    PreferenceValues mValues;
    bool mbKeepStoredFile = false; // the stored file did not read and could not be moved
    bool mbTimesScriptCalls = false;
    bool mbSyncFsDescriptions = false; // the project's own choice, read at LoadProjectProperties
    std::vector<std::string>* mpCallbackTrace = nullptr;
};

constexpr double kDefaultScriptCallSeconds = 30.0;

// The two timed-text keys of the installed preferences (1.0 and 0.075 without them).
float GetTimedTextMinSeconds();
float GetTimedTextSecondsPerLetter();

// Whether the program file of path is named exactly "autorun.exe" (letter case counts).
bool IsAutorunProgram(const char* path);

// Writes the own keys of set as name into the location that holds name (through the
// master location), replacing the file once complete; false when no location holds it
// or nothing could be queued.
bool WritePropertySet(const String& name, PropertySet& set);

// MergeDefaultsIntoPropertyResource lives with the property files it writes.

