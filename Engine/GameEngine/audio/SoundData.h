#pragma once
// SoundData: the resource of one sound file ("wav"; "vox", "aud", "mp3", "ogg", "aif", "wma",
// "wmv", "mid" and "mod" find the same type). Loading one reads nothing: it names the
// resource and the location that holds it. The sound output layer opens the file lazily,
// non-blocking, as the data's library sound, when an instance or a length query needs it,
// and lets go of it again when unused, when memory runs short and at shutdown.
//
// Process-wide lists: pending (library sound still to be made or still opening; one is
// made per frame), loaded (data holding a library sound, least recently started first)
// and deferred release (library sounds let go while still opening, released once their
// open ends). Main thread, except OnOpenComplete, which the layer calls on its loader
// thread: it reaches its owner only through the loader lock. docs/sound-system.md.
#include <atomic>
#include <cstdint>
#include <vector>

#include "Platform/Audio/AudioTypes.h"
#include "core/Ptr.h"
#include "core/Symbol.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "resource/ResourceConcreteLocation.h"
#include "resource/ToolProps.h"

class HandleObjectInfo;
class PropertySet;
struct SoundLoaderLock;

class SoundData {
public:
    enum Flag : uint32_t {
        eBusy = 0x4,             // a channel is being started or stopped on it: never released meanwhile
        ePending = 0x8,          // in the pending list
        eLengthKnown = 0x20,     // mLength holds the length
        eOpenFailed = 0x40,      // the library sound did not open; not ready until a new one is made
        eSampleRequested = 0x80, // open as a compressed sample
        eStreamRequested = 0x100,
    };
    // The library's memory use above which the trim releases unused sounds.
    static constexpr int kTrimThreshold = 0xC00000;
    // The mode bits a library sound is asked with (non-blocking is added to both).
    static constexpr unsigned kStreamMode = 0x0A0000CA;
    static constexpr unsigned kSampleMode = 0x0A00024A;

    SoundData() = default;
    // Unless busy: leaves the pending list and lets go of the library sound (a busy one is
    // parked for a later frame); never touches a layer object after ReleaseAll.
    ~SoundData();
    SoundData(const SoundData&) = delete;
    SoundData& operator=(const SoundData&) = delete;

    Symbol GetName() const { return mName; }
    const Ptr<ResourceConcreteLocation>& GetLocation() const { return mpLocation; }
    uint32_t GetFlags() const { return mFlags.load(); }
    int GetInstanceCount() const { return mInstanceCount; }
    HandleObjectInfo* GetHandleInfo() const { return mpHandleInfo; }
    // The library sound as held, made or waited for by nothing (null when none).
    plat::AudioSound* GetHeldLibrarySound() const { return mpLibrarySound; }
    SoundLoaderLock* GetLoaderLock() const { return mpLoaderLock; }

    // Seconds; the cached length, else the library's (0 while opening without waiting, and
    // after a failed open). A positive length is cached.
    float GetLength(bool wait);
    // Makes the library sound unless there is one (no system: nothing).
    void CreateLibrarySound();
    // The sub-sound, else the sound; null after a failed open, without a sound, or while
    // it opens and wait is false.
    plat::AudioSound* GetLibrarySound(bool wait);
    bool IsReady();
    void SetStreamMode(bool stream);
    void SetLoopMode(bool loop);
    void SetBusy(bool busy);
    void MarkPending();
    // Waits while the library sound opens, moves the data to the newest end of the loaded
    // list, counts the instance. True.
    bool AddInstance();
    // The last instance of a voice controller lets go of the library sound at once.
    void RemoveInstance(bool voiceController);
    void ReleaseIfUnused();
    void ReleaseNow();
    void ReleaseLibrarySound();
    // A channel left to play on to its end after its instance let go of it (a ring-out).
    // Until the last one ends the library sound stays: ReleaseIfUnused and ReleaseNow then
    // only note that it is to go, which happens at that end unless an instance plays it
    // again; the trim passes it by. Main thread, as channel ends are delivered.
    void BeginRingOut();
    void EndRingOut();
    int GetRingOutCount() const { return mRingOuts; }

    // Once per frame: makes at most one pending library sound; drops ready or failed data
    // from the pending list.
    static void CreatePending();
    // Once per frame: releases the parked library sounds whose open has ended.
    static void ReleaseDeferred();
    // Releases the library sounds of unused data, oldest first: all of them when forced,
    // else until the library's use is below kTrimThreshold. Bytes freed; 0 when a trim
    // is already running (a nested call).
    static int TrimMemory(bool force);
    // Shutdown: every library sound released, the channels stopped, the parked sounds
    // released (waiting for their opens to end).
    static void ReleaseAll();

    // The properties of the sound named name: "<name>.prop" when it has the module file
    // among its parents, else the module file's handle (empty before the sound system
    // starts).
    static Handle<PropertySet> FindProperties(Symbol name);
    // The 12 defaults of "module_sound_data.prop", in order.
    static void MakeModuleDefaults(PropertySet& set);
    // Writes them into location's "module_sound_data.prop"; false when it cannot.
    static bool RegisterModuleProperties(const Ptr<ResourceConcreteLocation>& location);
    static constexpr const char* kModulePropsName = "module_sound_data.prop";

    // The layer's open-complete callback (loader thread).
    static plat::AudioResult OnOpenComplete(plat::AudioSound* sound, plat::AudioResult result);

    // The lists, for tests and statistics.
    static int GetPendingCount();
    static int GetDeferredCount();
    static std::vector<SoundData*> GetLoadedList(); // oldest first

    // Tests: the call that makes library sounds (null: the system's createSound), and a
    // reset of the reports given.
    using CreateSoundFn = plat::AudioResult (*)(plat::AudioSystem* system, const char* name, unsigned mode,
                                                const plat::AudioCreateSoundInfo* info, plat::AudioSound** sound);
    static void SetCreateSoundForTest(CreateSoundFn fn);
    static void ResetReportsForTest();

    int32_t mLatestSequence = -1;
    ToolProps mToolProps;

    GE_META_CLASS("SoundData", 0);
    static constexpr const char* kMetaExtension = "wav";

private:
    friend struct SoundDataLists;
    friend struct SoundDataLoadAccess;

    plat::AudioSound* CurrentSound() const;
    int OpenState() const;
    // Yields while the library sound opens (state loading, not failed).
    void WaitWhileOpening();
    void ReportFailure();
    // The failure flag, reported once per name when set: every path that tests it says why.
    bool OpenFailed();
    void LeavePending();

    SoundData* mpPendingPrev = nullptr;
    SoundData* mpPendingNext = nullptr;
    SoundData* mpLoadedOlder = nullptr;
    SoundData* mpLoadedNewer = nullptr;
    bool mbInLoaded = false;

    Symbol mName;
    Ptr<ResourceConcreteLocation> mpLocation;
    int mInstanceCount = 0;
    int mRingOuts = 0;
    bool mbReleaseAfterRingOut = false;
    // The open-complete callback writes 0x40 on the loader thread.
    std::atomic<uint32_t> mFlags{0};
    std::atomic<int> mOpenResult{0};
    float mLength = 0.0f;
    SoundLoaderLock* mpLoaderLock = nullptr;
    HandleObjectInfo* mpHandleInfo = nullptr; // the cache record holding this (not counted)
    plat::AudioSound* mpLibrarySound = nullptr;
    std::atomic<plat::AudioSound*> mpLibrarySubSound{nullptr};
};
