#include "app/EnginePreferences.h"

#include <cstring>
#include <typeinfo>

#include "app/GameEngine.h"
#include "resource/PendingPrefsWrites.h"
#include "app/Platform.h"
#include "chore/ChoreAgentInst.h"
#include "core/EngineConsole.h"
#include "meta/TypedValueCallback.h"
#include "core/Vector.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/ValueTypes.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertyResourceFile.h"
#include "resource/PropertySet.h"
#include "resource/ResourceConcreteLocation.h"
#include "resource/ResourceLogicalLocation.h"
#include "resource/ResourceLogicalRegistry.h"
#include "script/ScriptAllocator.h"
#include "script/ScriptInterrupt.h"

namespace {

// A stored property file larger than this is not read.

const Symbol kUserConcrete("<User>/");
const Symbol kUser("<User>");
const char* const kPrefsFile = "prefs.prop";
const char* const kProjectFile = "project.prop";
const char* const kSyncFsDescriptionsKey = "Enable SyncFs Resource Descriptions";

MetaClassDescription* SetDescription() { return GetMetaClassDescription<PropertySet>(); }

bool WriteEmptySet(const Ptr<ResourceConcreteLocation>& location, const String& name) {
    PropertySet empty;
    Ptr<DataStream> bytes = PropertyResourceFile::StoredForm(empty, name);
    return bytes && PendingPrefsWrites::WriteNow(location, name, bytes);
}

template <class T> T ValueOr(PropertySet* set, const char* key, T fallback) {
    T value = fallback;
    if (set)
        set->GetKeyValue(Symbol(key), value, true);
    return value;
}

template <class T> void SetOwn(PropertySet& set, const char* key, const T& value) {
    set.SetKeyValue(Symbol(key), value, true);
}

String ProjectNameForLocations(PropertySet* prefs) {
    String name = ValueOr<String>(prefs, "Project Name", String());
    return name.empty() ? String("default") : name;
}

// Once a process: a player whose preferences are never kept hears it, but not every restart.
bool gUnwritablePrefsReported = false;

void ReportUnwritablePrefs(PropertySet* prefs, const char* file, const char* why) {
    if (gUnwritablePrefsReported)
        return;
    gUnwritablePrefsReported = true;
    Platform* platform = Platform::Get();
    const String folder = platform ? platform->GetUserDataPath(ProjectNameForLocations(prefs)) : String();
    ConsolePrintf("The preferences cannot be saved: %s%s %s; the game runs without keeping them\n",
                  folder.empty() ? "(no user data folder)" : folder.c_str(), file, why);
}

} // namespace

// A callback for one preference key whose value must be exactly T; it also counts the
// key's use.
template <class T> class PrefKeyCallback final : public TypedValueCallback<T> {
public:
    using Handler = void (*)(EnginePreferences& prefs, const T& value);
    PrefKeyCallback(EnginePreferences& prefs, const char* key, Handler handler)
        : mPrefs(prefs), mKey(key), mHandler(handler) {}
    bool Equals(const FunctionBase& other) const override {
        return typeid(other) == typeid(*this) && static_cast<const PrefKeyCallback&>(other).mHandler == mHandler;
    }

protected:
    void OnValue(const T& value) override {
        mPrefs.Note(mKey);
        mHandler(mPrefs, value);
    }

private:
    EnginePreferences& mPrefs;
    const char* mKey;
    Handler mHandler;
};

namespace {

// The handle-valued key: its callback receives the value's address, whatever it holds.
class RawKeyCallback final : public FunctionBase {
public:
    using Handler = void (*)(const void* value);
    RawKeyCallback(std::vector<std::string>** trace, const char* key, Handler handler)
        : mTrace(trace), mKey(key), mHandler(handler) {}
    bool Equals(const FunctionBase& other) const override {
        return typeid(other) == typeid(*this) && static_cast<const RawKeyCallback&>(other).mHandler == mHandler;
    }
    void Call1(void* value, const MetaClassDescription*) override {
        if (*mTrace)
            (*mTrace)->emplace_back(mKey);
        mHandler(value);
    }

private:
    std::vector<std::string>** mTrace;
    const char* mKey;
    Handler mHandler;
};

DialogService& Dialogs() { return *EngineSubsystems::Get().dialog; }

} // namespace

EnginePreferences::~EnginePreferences() { Release(); }

EnginePreferences* EnginePreferences::GetInstalled() {
    return dynamic_cast<EnginePreferences*>(EngineSubsystems::Get().preferences);
}

void EnginePreferences::Note(const char* key) {
    if (mpCallbackTrace)
        mpCallbackTrace->emplace_back(key);
}

void EnginePreferences::Create() {
    Release();
    mbKeepStoredFile = false;
    mbSyncFsDescriptions = false;
    mpPrefs = new PropertySet();
    mValues = PreferenceValues();
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    if (!cache)
        return;
    Ptr<HandleObjectInfo> record =
        cache->CreateHandleObjectInfo(ResourceAddress("qmcache:prefs.prop"), mpPrefs, SetDescription());
    if (!record || record.get() == cache->GetEmptyRecord())
        return;
    // The record has no file to load from again.
    record->SetKeepLoaded(true);
    mhPrefs = Handle<PropertySet>(record.get());
}

void EnginePreferences::CreateUserLocation() {
    Platform* platform = Platform::Get();
    if (!platform)
        return;
    Ptr<ResourceConcreteLocation> folder;
    platform->CreateUserDataLocation(folder, kUserConcrete, ProjectNameForLocations(mpPrefs));
    if (folder)
        CreateUserLogicalLocation(folder);
    else
        ReportUnwritablePrefs(mpPrefs, "", "is no folder and cannot be made");
}

void EnginePreferences::CreateTempLocation() {
    Platform* platform = Platform::Get();
    if (!platform)
        return;
    Ptr<ResourceConcreteLocation> folder;
    platform->CreateTempLocation(folder, Symbol("<Temp>/"), ProjectNameForLocations(mpPrefs));
    if (folder)
        CreateTempLogicalLocation(folder);
}

void EnginePreferences::LoadPrefs() {
    Ptr<ResourceConcreteLocation> user = ResourceConcreteLocation::FindByName(kUserConcrete);
    if (!user || !mpPrefs)
        return;
    Ptr<ResourceLogicalLocation> logical = ResourceLogicalLocation::Find(kUser);
    Ptr<ResourceConcreteLocation> holder = logical ? logical->LocateResource(Symbol(kPrefsFile)) : nullptr;
    if (!holder) {
        WriteEmptySet(user, kPrefsFile);
        return;
    }
    PropertySet stored;
    if (PropertyResourceFile::Read(holder, Symbol(kPrefsFile), stored)) {
        mpPrefs->MergeFrom(stored, false, false, nullptr, PropertySet::eMerge_SkipKeysInReference);
        return;
    }
    // The player's settings are not thrown away because they do not read: they are kept
    // beside a fresh file, or, when they cannot be moved, left alone and never saved over.
    if (PendingPrefsWrites::MoveAside(holder, Symbol(kPrefsFile))) {
        ConsolePrintf("%s could not be read; it is kept as %s%s and the preferences start afresh\n", kPrefsFile,
                      kPrefsFile, PendingPrefsWrites::kAsideSuffix);
        WriteEmptySet(holder, kPrefsFile);
    } else {
        ConsolePrintf("%s could not be read nor moved aside; it is left as it is and the preferences are not saved\n",
                      kPrefsFile);
        mbKeepStoredFile = true;
    }
}

void EnginePreferences::LoadProjectProperties() {
    if (!mpPrefs || !ObjCacheMgr::GetInstance())
        return;
    const Symbol projectFile(kProjectFile);
    Ptr<ResourceLogicalLocation> project = ResourceLogicalLocation::Find(Symbol("<Project>"));
    if (project && !project->LocateResource(projectFile)) {
        Ptr<ResourceConcreteLocation> folder = ResourceConcreteLocation::FindByName(Symbol("<Project>/Properties/"));
        if (folder) {
            folder->SetResourceAccess(projectFile, 2);
            WriteEmptySet(folder, kProjectFile);
        }
    }
    Handle<PropertySet> hProject{ResourceAddress(projectFile)};
    // Without "<Project>" nothing makes the file; its absence is no failure to report.
    PropertySet* projectSet = hProject.GetObjectIfPresent();
    if (!projectSet)
        return;
    if (project) {
        Set<Symbol> names;
        const String mask("project_*.prop");
        project->GetResourceNames(names, &mask);
        for (const Symbol& name : names) {
            Handle<PropertySet> parent{ResourceAddress(name)};
            if (parent.GetObject() && !projectSet->IsParentOrSelf(parent, true))
                projectSet->AddParent(parent, false);
        }
    }
    // Only the project may let downloaded folders run scripts: a bool of another type, or
    // a key the player's "prefs.prop" holds, leaves it off.
    bool syncFsDescriptions = false;
    mbSyncFsDescriptions =
        projectSet->GetKeyValue(Symbol(kSyncFsDescriptionsKey), syncFsDescriptions, true) && syncFsDescriptions;
    // The project's own keys override "prefs.prop"; its parents sit below the preferences.
    mpPrefs->MergeFrom(*projectSet, false, false, nullptr, PropertySet::eMerge_SkipKeysInReference);
    projectSet->ClearKeys(true);
    mpPrefs->AddParent(hProject, false);
}

void EnginePreferences::InstallPropertyFiles(bool) {
    if (!mpPrefs)
        return;
    PropertySet& prefs = *mpPrefs;
    using F = PrefKeyCallback<float>;
    using B = PrefKeyCallback<bool>;
    using S = PrefKeyCallback<String>;
    auto add = [&](const char* key, FunctionBase* callback) { prefs.AddKeyCallback(Symbol(key), callback); };

    add("Enable Subtitles", new B(*this, "Enable Subtitles", [](EnginePreferences& p, const bool& v) {
            p.mValues.subtitlesEnabled = v;
        }));
    add("Volume Master", new F(*this, "Volume Master", [](EnginePreferences& p, const float& v) { p.mValues.volumeMaster = v; }));
    add("Volume Voice", new F(*this, "Volume Voice", [](EnginePreferences& p, const float& v) { p.mValues.volumeVoice = v; }));
    add("Volume Sound", new F(*this, "Volume Sound", [](EnginePreferences& p, const float& v) { p.mValues.volumeSound = v; }));
    add("Volume Music", new F(*this, "Volume Music", [](EnginePreferences& p, const float& v) { p.mValues.volumeMusic = v; }));
    add("Volume Ambient", new F(*this, "Volume Ambient", [](EnginePreferences& p, const float& v) { p.mValues.volumeAmbient = v; }));
    add("Audio Mix Master", new F(*this, "Audio Mix Master", [](EnginePreferences& p, const float& v) { p.mValues.mixMaster = v; }));
    add("Audio Mix Voice", new F(*this, "Audio Mix Voice", [](EnginePreferences& p, const float& v) { p.mValues.mixVoice = v; }));
    add("Audio Mix Sound", new F(*this, "Audio Mix Sound", [](EnginePreferences& p, const float& v) { p.mValues.mixSound = v; }));
    add("Audio Mix Music", new F(*this, "Audio Mix Music", [](EnginePreferences& p, const float& v) { p.mValues.mixMusic = v; }));
    add("Audio Mix Ambient", new F(*this, "Audio Mix Ambient", [](EnginePreferences& p, const float& v) { p.mValues.mixAmbient = v; }));
    add("Lang Respect Volume Contribution",
        new B(*this, "Lang Respect Volume Contribution",
              [](EnginePreferences& p, const bool& v) { p.mValues.langRespectVolumeContribution = v; }));
    add("Game Language Database", new S(*this, "Game Language Database", [](EnginePreferences&, const String& v) {
            Dialogs().OnLanguageDatabase(v);
        }));
    add("Game Language", new S(*this, "Game Language", [](EnginePreferences&, const String& v) { Dialogs().OnGameLanguage(v); }));
    add("Enable Dialog System 2.0", new B(*this, "Enable Dialog System 2.0", [](EnginePreferences&, const bool& v) {
            Dialogs().OnDialogSystem2(v);
        }));
    add("Game Language", new S(*this, "Game Language", [](EnginePreferences&, const String& v) { Dialogs().OnDialogLanguage(v); }));
    add("Chore Agent Group Filter Includes Nonskeleton",
        new B(*this, "Chore Agent Group Filter Includes Nonskeleton",
              [](EnginePreferences& p, const bool& v) {
                  p.mValues.choreFilterIncludesNonskeleton = v;
                  ChoreAgentInst::SetGroupFilterIncludesNonskeleton(v);
              }));
    add("Dialog Debugging Mode", new B(*this, "Dialog Debugging Mode", [](EnginePreferences&, const bool& v) {
            Dialogs().OnDialogDebugging(v);
        }));
    add("Choice Presentation Properties",
        new RawKeyCallback(&mpCallbackTrace, "Choice Presentation Properties",
                           [](const void* v) { Dialogs().OnChoicePresentationProperties(v); }));

    // The language database is applied once at once when the chain names one.
    String database;
    if (prefs.GetKeyValue(Symbol("Game Language Database"), database, true)) {
        Note("Game Language Database");
        Dialogs().OnLanguageDatabase(database);
    }

    Platform* platform = Platform::Get();
    SetOwn(prefs, "System Language", platform ? platform->GetSystemLanguage() : String());

    // The project files were loaded with the chain; only records already there are touched.
    if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance()) {
        auto existing = [cache](const char* name) {
            const ResourceAddress address{Symbol(name)};
            return cache->HasHandleObjectInfo(address) ? cache->FindHandleObjectInfo(address) : Ptr<HandleObjectInfo>();
        };
        for (const char* name : {"tool.prop", kProjectFile})
            if (Ptr<HandleObjectInfo> record = existing(name))
                record->SetKeepLoaded(true);
        if (Ptr<HandleObjectInfo> record = existing("project_gamewindow.prop"))
            if (PropertySet* set = Handle<PropertySet>(record.get()).GetObject())
                SetOwn(*set, "Fullscreen Size", Vector2(1024.0f, 768.0f));
        if (Ptr<HandleObjectInfo> record = existing("project_general.prop"))
            if (PropertySet* set = Handle<PropertySet>(record.get()).GetObject())
                SetOwn(*set, "Enable Subtitles", false);
    }

    SetOwn(prefs, "Usage Launch Count", ValueOr<int32_t>(mpPrefs, "Usage Launch Count", 0) + 1);
    if (platform) {
        SetOwn(prefs, "Usage OS", platform->GetOsString());
        SetOwn(prefs, "Usage CPU", platform->GetProcessorName());
        SetOwn(prefs, "Usage GPU", platform->GetVideoCardName());
        PlatformSystemInfo info;
        platform->GetSystemInfo(info);
        SetOwn(prefs, "Usage Device Type", info.mDeviceType);
        SetOwn(prefs, "Usage Device Model", info.mDeviceModel);
        SetOwn(prefs, "Usage Device Name", info.mDeviceName);
    }

    // Every plain callback once with the stored value, so the engine starts with it.
    prefs.CallAllKeyCallbacksForTarget(nullptr);
}

void EnginePreferences::RecordShutdownUsage(double totalGameTime) {
    if (!mpPrefs)
        return;
    const float total = static_cast<float>(totalGameTime);
    SetOwn(*mpPrefs, "Usage Shutdown Count", ValueOr<int32_t>(mpPrefs, "Usage Shutdown Count", 0) + 1);
    SetOwn(*mpPrefs, "Usage Session Execution Time", total);
    SetOwn(*mpPrefs, "Usage Total Execution Time", ValueOr<float>(mpPrefs, "Usage Total Execution Time", 0.0f) + total);
}

void EnginePreferences::ResetTimedText() {
    if (!mpPrefs)
        return;
    SetOwn(*mpPrefs, "Timed Text Seconds Per Letter", 0.075f);
    SetOwn(*mpPrefs, "Timed Text Min Seconds", 1.0f);
}

bool EnginePreferences::SavePrefs() {
    if (IsAutorunProgram(GameEngine::GetExecutablePath()) || !mpPrefs || mbKeepStoredFile)
        return false;
    if (WritePropertySet(kPrefsFile, *mpPrefs))
        return true;
    ReportUnwritablePrefs(mpPrefs, kPrefsFile, "cannot be written");
    return false;
}

void EnginePreferences::WaitForPendingWrites() { PendingPrefsWrites::WaitForAll(); }

void EnginePreferences::Release() {
    // The set is ours to delete; its record forgets it afterwards and leaves the cache.
    Ptr<HandleObjectInfo> record(mhPrefs.GetHandleObjectInfo());
    mhPrefs.Clear();
    delete mpPrefs;
    if (record) {
        record->SetKeepLoaded(false);
        if (record->GetObject() == mpPrefs)
            record->SetObject(nullptr);
        if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance())
            cache->ReleaseHandleObjectInfo(record.get());
    }
    mpPrefs = nullptr;
}

bool EnginePreferences::IsLoaded() { return mpPrefs != nullptr; }

void EnginePreferences::ApplyScriptLimits() {
    const int32_t megabytes = ValueOr<int32_t>(mpPrefs, "Script Memory MB", 0);
    SetScriptMemoryLimit(megabytes >= 1 && megabytes <= 65536 ? int64_t(megabytes) << 20 : 0);
    double seconds = 0.0;
    if (mbTimesScriptCalls) {
        seconds = ValueOr<float>(mpPrefs, "Script Call Seconds", float(kDefaultScriptCallSeconds));
        // NaN fails the test too.
        if (!(seconds >= 0.0 && seconds < 1.0e6)) seconds = kDefaultScriptCallSeconds;
    }
    SetScriptCallTimeLimit(seconds);
    const int32_t loadMegabytes = ValueOr<int32_t>(mpPrefs, "Load Limit MB", 0);
    MetaStream::SetDecodeCap(loadMegabytes >= 1 && loadMegabytes <= 4096 ? uint64_t(loadMegabytes) << 20 : 0);
}

bool EnginePreferences::GetWindowed() { return ValueOr<bool>(mpPrefs, "Windowed", true); }

float EnginePreferences::GetTimedTextMinSeconds() const {
    return ValueOr<float>(mpPrefs, "Timed Text Min Seconds", 1.0f);
}

float EnginePreferences::GetTimedTextSecondsPerLetter() const {
    return ValueOr<float>(mpPrefs, "Timed Text Seconds Per Letter", 0.075f);
}

PropertySet* GameEngine::GetPreferences() {
    EnginePreferences* prefs = EnginePreferences::GetInstalled();
    return prefs ? prefs->Get() : nullptr;
}

float GetTimedTextMinSeconds() {
    EnginePreferences* prefs = EnginePreferences::GetInstalled();
    return prefs ? prefs->GetTimedTextMinSeconds() : 1.0f;
}

float GetTimedTextSecondsPerLetter() {
    EnginePreferences* prefs = EnginePreferences::GetInstalled();
    return prefs ? prefs->GetTimedTextSecondsPerLetter() : 0.075f;
}

bool IsAutorunProgram(const char* path) {
    if (!path || !*path)
        return false;
    const char* slash = std::strrchr(path, '/');
    return std::strcmp(slash ? slash + 1 : path, "autorun.exe") == 0;
}

bool WritePropertySet(const String& name, PropertySet& set) {
    Ptr<ResourceConcreteLocation> location = FindResourceLocation(Symbol(name));
    if (!location)
        return false;
    PropertySet own;
    own.MergeFrom(set, false, false, nullptr, PropertySet::eMerge_SkipKeysInReference);
    Ptr<DataStream> bytes = PropertyResourceFile::StoredForm(own, name);
    return bytes && PendingPrefsWrites::Queue(location, name, bytes);
}

