#pragma once
// Platform: the engine's one doorway to what differs between the machines it runs on:
// system facts, machine and user identity, the settings store, the user's data folder,
// the store platforms and fatal errors. Exactly one object exists between Create and
// Destroy, reached through Get; no caller keeps the pointer.
//
// The object has no lock. Nearly every operation belongs to the main thread; the four
// behind the HTTP request headers (GetPlatformName, GetApplicationVersion, GetMachineID,
// GetUserID) may also be called from any thread and touch no main-thread data.
//
// Every operation has a base answer for a platform that cannot do it (false, an empty
// text, a null location, no action); callers treat that as "not available" and go on.
#include <cstdint>
#include <vector>

#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "resource/Handle.h"
#include "resource/EnumPlatformType.h"
#include "renderdevice/K3Texture.h"

struct lua_State;
class PlatformProps;
class ResourceConcreteLocation;
class ScriptObject;
void PtrModifyRefCount(ResourceConcreteLocation* location, int delta);
void PtrModifyRefCount(ScriptObject* object, int delta);

// Filled by GetSystemInfo; the caller makes it with empty texts.
struct PlatformSystemInfo {
    uint32_t mProcessorCount = 0; // logical processors (sizes the thread pool)
    String mDeviceType;
    String mDeviceModel;
    String mDeviceName;           // the machine's name
};

class Platform {
public:
    // From the engine heap; null when it has no room.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    virtual ~Platform();

    // Leaves the record unchanged.
    virtual void GetSystemInfo(PlatformSystemInfo& info);
    virtual bool IsConnectedToInternet() { return false; }
    // A play session starts (start) or ends for the user. thread is the calling script
    // thread (null outside threads): a platform that answers later puts it to sleep,
    // keeps the reference and wakes it; the base lets it go at once.
    virtual void RequestSession(bool start, Ptr<ScriptObject> thread);
    virtual bool IsStorageAvailable() { return true; }
    virtual bool IsUserSignedIn() { return true; }
    virtual void OpenURL(const String&) {}
    virtual void OpenStore(const String&) {}
    virtual void ResetHardware() {}
    virtual void Shutdown() {}
    // Once per pass of the application loop.
    virtual void Update() {}
    virtual String GetMachineID() { return String(); }
    virtual bool IsAgeRestricted() { return false; }
    virtual String GetPlatformName() { return "PC"; }
    virtual String GetRegion() { return String(); }
    virtual String GetUserID() { return String(); }
    virtual String GetApplicationVersion() { return String(); }
    // Reports the error and ends the process where the platform can; the base returns.
    virtual void FatalError(int32_t) {}
    // While true the frame timer gives frames no time.
    virtual bool IsSuspended() { return false; }
    virtual String GetOsString() { return String(); }
    virtual String GetProcessorName() { return String(); }
    virtual String GetVideoCardName() { return String(); }
    // The language index: 0 english, 1 french, 2 italian, 3 german, 4 spanish,
    // 5 japanese, 6 dutch, 7 simple chinese, 8 korean.
    virtual int32_t GetSystemLanguageID() { return 0; }
    // GetLanguageName of GetSystemLanguageID.
    virtual String GetSystemLanguage();
    // False: the account may not play, and the application ends at once.
    virtual bool VerifyParentalAccess() { return true; }
    virtual bool IsRunningFromPack() { return true; }
    // Whether the key of an engine key code is down.
    virtual bool IsKeyDown(int32_t) { return false; }
    // The settings store: group (key), value name, value. Writes answer success; a
    // read answers true with out := the text, or false with out untouched.
    virtual bool SetRegistryInt(const String&, const String&, int32_t) { return false; }
    virtual bool SetRegistryString(const String&, const String&, const String&) { return false; }
    virtual bool GetRegistryString(const String&, const String&, String&) { return false; }
    virtual void UnlockAchievement(const String&) {}
    virtual bool SetStatInt(const String&, int32_t) { return false; }
    virtual bool SetStatFloat(const String&, float) { return false; }
    // False, out untouched, when the statistic is not available.
    virtual bool GetStatInt(const String&, int32_t&) { return false; }
    virtual bool GetStatFloat(const String&, float&) { return false; }
    virtual void ResetStatsAndAchievements(bool) {}
    // Asks the store for each id of ids (null: no list), then leaves the calling script
    // function's results on L: the achievement table, {name = {id = text, achieved =
    // bool}}. A platform that answers later may instead put thread to sleep and wake it
    // with the table. The base leaves one nil and lets the thread go.
    virtual void UpdateAchievementList(lua_State* L, Ptr<ScriptObject> thread, const std::vector<String>* ids);
    virtual void StartExternalPlatforms() {}
    virtual void OpenAchievementUI() {}
    virtual void SetUserContext(const String&, const String&) {}
    // Before a failed asynchronous bundle transfer is queued again.
    virtual void BeginStorageAccess() {}
    // Once at initialisation, after the root location exists: the working folder and
    // every folder below it become game-data folders.
    virtual void MountWorkingDirectory() {}
    // out := the location of the user's data folder, registered as locationName; null
    // where there is none. projectName is the preferences' "Project Name".
    virtual void CreateUserDataLocation(Ptr<ResourceConcreteLocation>& out, const Symbol& locationName,
                                        const String& projectName);
    // The user's data folder ending in '/'; empty where there is none.
    virtual String GetUserDataPath(const String&) { return String(); }
    // out := the location of the folder "Temp/" in the user's data folder; null where
    // there is none.
    virtual void CreateTempLocation(Ptr<ResourceConcreteLocation>& out, const Symbol& locationName,
                                    const String& projectName);
    // Last step of Startup, with "platform.prop" (null when it is missing).
    virtual void ApplyPlatformProps(const PlatformProps*) {}

    // --- The one object ---
    // Makes the platform object of this system when there is none.
    static void Create();
    // Makes platform (from the engine heap) the object when there is none; else deletes
    // it. For tests and for other machines' platforms.
    static void CreateWith(Platform* platform);
    // Deletes the object, clears the pointer, drops the reset texture and empties the
    // save-game file name and every per-language text.
    static void Destroy();
    // The object; null before Create and after Destroy. Any thread.
    static Platform* Get();

    // Reads the settings from "platform.prop" (OpenPlatformProps); then, in every case,
    // ApplyPlatformProps. Once at initialisation, before the user and temp locations.
    static void Startup();
    // Startup with the set already open (null: missing).
    static void StartupWith(const PlatformProps* props);

    static int32_t GetBuildPlatformType() { return ePlatform_PC; }
    // Wii, Xbox and PS3.
    static bool IsConsolePlatform(int32_t type);
    // "None", "All", "PC", ... "Vita"; "Unknown" for any other value.
    static const char* GetPlatformTypeName(int32_t type);
    // The language name of index 1..8; any other index gives "english".
    static const String& GetLanguageName(int32_t index);

    // --- Settings from "platform.prop" ---
    static const String& GetSaveGameFile();
    static const String& GetSaveGameIcon();
    static int32_t GetSaveGameSize();
    static bool GetRequireSignIn();
    // The texture shown while the hardware resets ("Reset Texture"); empty when none.
    static const Handle<K3Texture>& GetResetTexture();
    static void ReleaseResetTexture();
    // The entry for GetSystemLanguageID when it is not empty, else entry 0.
    String GetSaveGameTitle();
    String GetSaveGameSubtitle();
    String GetSaveGameDescription();
    String GetGlobalDataTitle();
    String GetGlobalDataSubtitle();
    String GetGlobalDataDescription();

protected:
    // Sets the defaults that the object brings: "QMG", 3 MB, no sign-in, and
    // "Quillmark Games" as entry 0 of both titles.
    Platform();
};
