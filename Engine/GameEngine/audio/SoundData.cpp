#include "audio/SoundData.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "Platform/Audio/AudioChannel.h"
#include "Platform/Audio/AudioMemory.h"
#include "Platform/Audio/AudioSound.h"
#include "Platform/Audio/AudioSystem.h"
#include "audio/SoundSystem.h"
#include "core/ConsoleBase.h"
#include "core/CriticalSection.h"
#include "core/EngineConsole.h"
#include "core/EngineHeap.h"
#include "resource/HandleObjectInfo.h"
#include "resource/PropertyResourceFile.h"
#include "resource/PropertySet.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/ResourceMetaOperations.h"

// Shared with the open-complete callback, which may arrive after the owner let go: the
// owner is cleared under the lock before the library sound is released.
struct SoundLoaderLock {
    CriticalSection mLock{4000};
    SoundData* mpOwner = nullptr;
    std::atomic<int> mRefCount{1};
};

// The process-wide lists and their locks.
struct SoundDataLists {
    struct Deferred {
        Deferred* mpPrev = nullptr;
        Deferred* mpNext = nullptr;
        plat::AudioSound* mpSound = nullptr;
        SoundLoaderLock* mpLock = nullptr;
    };

    CriticalSection loadedLock{4000};
    CriticalSection trimLock{4000};
    bool trimming = false;
    int pendingCount = 0;
    SoundData* pendingHead = nullptr;
    SoundData* pendingTail = nullptr;
    int loadedCount = 0;
    SoundData* loadedOldest = nullptr;
    SoundData* loadedNewest = nullptr;
    int deferredCount = 0;
    Deferred* deferredHead = nullptr;
    Deferred* deferredTail = nullptr;
    SoundData::CreateSoundFn createSound = nullptr;
    std::mutex reportLock;
    std::set<uint64_t> reported;

    static SoundDataLists& Get() {
        static SoundDataLists lists;
        return lists;
    }

    void AppendPending(SoundData* d) {
        d->mpPendingPrev = pendingTail;
        d->mpPendingNext = nullptr;
        if (pendingTail) pendingTail->mpPendingNext = d;
        else pendingHead = d;
        pendingTail = d;
        ++pendingCount;
    }
    void RemovePending(SoundData* d) {
        if (d->mpPendingPrev) d->mpPendingPrev->mpPendingNext = d->mpPendingNext;
        else pendingHead = d->mpPendingNext;
        if (d->mpPendingNext) d->mpPendingNext->mpPendingPrev = d->mpPendingPrev;
        else pendingTail = d->mpPendingPrev;
        d->mpPendingPrev = d->mpPendingNext = nullptr;
        --pendingCount;
    }
    void AppendLoaded(SoundData* d) {
        d->mpLoadedOlder = loadedNewest;
        d->mpLoadedNewer = nullptr;
        if (loadedNewest) loadedNewest->mpLoadedNewer = d;
        else loadedOldest = d;
        loadedNewest = d;
        d->mbInLoaded = true;
        ++loadedCount;
    }
    void RemoveLoaded(SoundData* d) {
        if (!d->mbInLoaded) return;
        if (d->mpLoadedOlder) d->mpLoadedOlder->mpLoadedNewer = d->mpLoadedNewer;
        else loadedOldest = d->mpLoadedNewer;
        if (d->mpLoadedNewer) d->mpLoadedNewer->mpLoadedOlder = d->mpLoadedOlder;
        else loadedNewest = d->mpLoadedOlder;
        d->mpLoadedOlder = d->mpLoadedNewer = nullptr;
        d->mbInLoaded = false;
        --loadedCount;
    }
    void AppendDeferred(plat::AudioSound* sound, SoundLoaderLock* lock) {
        auto* node = new Deferred{deferredTail, nullptr, sound, lock};
        if (deferredTail) deferredTail->mpNext = node;
        else deferredHead = node;
        deferredTail = node;
        ++deferredCount;
    }
    void RemoveDeferred(Deferred* node) {
        if (node->mpPrev) node->mpPrev->mpNext = node->mpNext;
        else deferredHead = node->mpNext;
        if (node->mpNext) node->mpNext->mpPrev = node->mpPrev;
        else deferredTail = node->mpPrev;
        delete node;
        --deferredCount;
    }
};

// What the load and attach operations set on a new object.
struct SoundDataLoadAccess {
    static void Fill(SoundData& d, Symbol name, const Ptr<ResourceConcreteLocation>& location) {
        d.mName = name;
        d.mpLocation = location;
    }
    static void Attach(SoundData& d, HandleObjectInfo* record) { d.mpHandleInfo = record; }
};

namespace {

SoundLoaderLock* SoundNewLoaderLock(SoundData* owner) {
    void* block = EngineHeap::Alloc(sizeof(SoundLoaderLock), alignof(SoundLoaderLock));
    if (!block) return nullptr;
    auto* lock = new (block) SoundLoaderLock;
    lock->mpOwner = owner;
    return lock;
}

void SoundDropLoaderLock(SoundLoaderLock* lock) {
    if (!lock || lock->mRefCount.fetch_sub(1) != 1) return;
    lock->~SoundLoaderLock();
    EngineHeap::Free(lock);
}

int SoundLibraryMemoryInUse() {
    int current = 0;
    plat::AudioMemoryGetStats(&current, nullptr, false);
    return current;
}

// A parked or let-go library sound can be released once its open has ended.
bool SoundOpenEnded(plat::AudioSound* sound) {
    int state = plat::kAudioOpenLoading;
    sound->getOpenState(&state, nullptr, nullptr, nullptr);
    return state == plat::kAudioOpenReady || state == plat::kAudioOpenError;
}

// A sound file holds no stored form: saving one must never write over the file.
int SoundRefuseSerialize(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Fail; }

int SoundLoad(void*, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* request = static_cast<ResourceRequest*>(arg);
    if (!request) return eMetaOp_Fail;
    request->mpObject = nullptr;
    bool found = false;
    if (request->mpLocation) {
        found = request->mpLocation->HasResource(request->mName);
    } else {
        request->mpLocation = FindResourceLocation(request->mName);
        found = request->mpLocation != nullptr;
    }
    request->mbResult = found;
    // The open request is the cache's preload, which reads a stored form: a sound has
    // none, and its file is opened by the sound layer.
    if (request->mKind == ResourceRequest::eRequestLoad && found) {
        auto* data = static_cast<SoundData*>(GetMetaClassDescription<SoundData>()->NewObject());
        if (!data) return eMetaOp_Fail;
        SoundDataLoadAccess::Fill(*data, request->mName, request->mpLocation);
        request->mpObject = data;
        return eMetaOp_Succeed;
    }
    if (request->mKind == ResourceRequest::eRequestLocate && request->mpLocation) return eMetaOp_Succeed;
    if (request->mKind == ResourceRequest::eRequestExists) return eMetaOp_Succeed;
    if (request->mKind == ResourceRequest::eRequestLoad) ReportFailedLoad(request->mName, "not found");
    return eMetaOp_Fail;
}

int SoundGetLength(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    *static_cast<float*>(arg) = static_cast<SoundData*>(obj)->GetLength(true);
    return eMetaOp_Succeed;
}

int SoundAttachToHandle(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj) return eMetaOp_Fail;
    SoundDataLoadAccess::Attach(*static_cast<SoundData*>(obj), static_cast<HandleObjectInfo*>(arg));
    return eMetaOp_Succeed;
}

int SoundAnswerDone(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

int SoundStatistics(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* set = static_cast<PropertySet*>(arg);
    if (!obj || !set) return eMetaOp_Fail;
    const Symbol count("Number of Sounds");
    const Symbol length("Sound Length");
    int32_t sounds = 0;
    float seconds = 0.0f;
    set->GetKeyValue(count, sounds, true);
    set->GetKeyValue(length, seconds, true);
    set->SetKeyValue(count, int32_t(sounds + 1), true);
    set->SetKeyValue(length, seconds + static_cast<SoundData*>(obj)->GetLength(true), true);
    return eMetaOp_Succeed;
}

int SoundWriteZero(void*, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (arg) *static_cast<float*>(arg) = 0.0f;
    return eMetaOp_Succeed;
}

void SoundDataReport(const std::string& text) {
    if (ConsoleBase* console = GetEngineConsole()) console->WriteErrorLine("Sound", text);
}

} // namespace

void SoundData::BuildMetaClass(MetaClassDescription& d) {
    d.InstallOperation(MetaOperation_Serialize, &SoundRefuseSerialize);
    d.InstallOperation(MetaOperation_Load, &SoundLoad);
    d.InstallOperation(MetaOperation_GetLength, &SoundGetLength);
    d.InstallOperation(MetaOperation_AttachToHandle, &SoundAttachToHandle);
    d.InstallOperation(MetaOperation_SetupChoreResource, &SoundAnswerDone);
    d.InstallOperation(MetaOperation_LoadDependantResources, &SoundAnswerDone);
    d.InstallOperation(MetaOperation_Op39, &SoundStatistics);
    d.InstallOperation(MetaOperation_Op16, &SoundAnswerDone);
    d.InstallOperation(MetaOperation_Op59, &SoundAnswerDone);
    d.InstallOperation(MetaOperation_Op30, &SoundWriteZero);
}

SoundData::~SoundData() {
    SoundDataLists& lists = SoundDataLists::Get();
    if (!(mFlags.load() & eBusy)) {
        LeavePending();
        ReleaseLibrarySound();
        TrimMemory(false);
    } else {
        // A channel is being started on it: the library sound is parked and released in a
        // later frame rather than left to a data that no longer exists.
        CriticalSectionLock hold(lists.loadedLock);
        LeavePending();
        lists.RemoveLoaded(this);
        if (mpLoaderLock) {
            CriticalSectionLock owner(mpLoaderLock->mLock);
            mpLoaderLock->mpOwner = nullptr;
        }
        if (mpLibrarySound) lists.AppendDeferred(mpLibrarySound, mpLoaderLock);
        else SoundDropLoaderLock(mpLoaderLock);
        mpLibrarySound = nullptr;
        mpLoaderLock = nullptr;
    }
    mpHandleInfo = nullptr;
    mpLocation = nullptr;
}

plat::AudioSound* SoundData::CurrentSound() const {
    plat::AudioSound* sub = mpLibrarySubSound.load();
    return sub ? sub : mpLibrarySound;
}

int SoundData::OpenState() const {
    int state = plat::kAudioOpenError;
    if (plat::AudioSound* sound = CurrentSound()) sound->getOpenState(&state, nullptr, nullptr, nullptr);
    return state;
}

void SoundData::ReportFailure() {
    SoundDataLists& lists = SoundDataLists::Get();
    {
        std::lock_guard<std::mutex> hold(lists.reportLock);
        if (!lists.reported.insert(mName.GetCRC()).second) return;
    }
    const std::string name = mName.DisplayText().c_str();
    const int result = mOpenResult.load();
    if (result == plat::kAudioUnsupportedFormat) SoundDataReport("Sound " + name + ": unsupported format");
    else if (result == plat::kAudioMalformedContent) SoundDataReport("Sound " + name + ": damaged");
    else if (result == plat::kAudioFileNotFound) SoundDataReport("Sound " + name + ": not found");
    else if (result == plat::kAudioBadFile || result == plat::kAudioEndOfFile)
        SoundDataReport("Sound " + name + ": cut short or unreadable");
    else SoundDataReport("Sound " + name + ": could not be opened (" + std::to_string(result) + ")");
}

bool SoundData::OpenFailed() {
    if (!(mFlags.load() & eOpenFailed)) return false;
    ReportFailure();
    return true;
}

bool SoundData::IsReady() {
    if (OpenFailed()) return false;
    const int state = OpenState();
    if (state == plat::kAudioOpenReady || state >= plat::kAudioOpenSeeking) return true;
    if (state == plat::kAudioOpenBuffering) return !(mFlags.load() & eSampleRequested);
    return false;
}

void SoundData::WaitWhileOpening() {
    // The open always ends in ready or error; an error is followed by the open-complete
    // callback, which sets 0x40 while the data holds the sound.
    while (!OpenFailed() && !IsReady()) {
        const int state = OpenState();
        if (state != plat::kAudioOpenLoading && state != plat::kAudioOpenError) break;
        std::this_thread::yield();
    }
}

void SoundData::CreateLibrarySound() {
    if (mpLibrarySound) return;
    TrimMemory(false);
    ReleaseLibrarySound();
    plat::AudioSystem* system = SoundSystem::GetAudioSystem();
    if (!system) return;
    SoundDataLists& lists = SoundDataLists::Get();
    mpLoaderLock = SoundNewLoaderLock(this);
    if (!mpLoaderLock) return;
    plat::AudioCreateSoundInfo info;
    info.size = 136;
    info.openCallback = &SoundData::OnOpenComplete;
    info.userData = mpLoaderLock;
    info.suggestedSoundType = 7;
    const unsigned mode = ((mFlags.load() & eSampleRequested) ? kSampleMode : kStreamMode) | plat::kAudioModeNonBlocking;
    char name[48];
    std::snprintf(name, sizeof name, "%llu/%llu",
                  static_cast<unsigned long long>(mpLocation ? mpLocation->GetName().GetCRC() : 0),
                  static_cast<unsigned long long>(mName.GetCRC()));
    mpLibrarySubSound.store(nullptr);
    // A new library sound may open where the last one failed.
    mFlags.fetch_and(~uint32_t(eOpenFailed));
    plat::AudioSound* sound = nullptr;
    if (lists.createSound) lists.createSound(system, name, mode, &info, &sound);
    else system->createSound(name, mode, &info, &sound);
    CriticalSectionLock hold(lists.loadedLock);
    if (sound) {
        mpLibrarySound = sound;
        lists.AppendLoaded(this);
    }
}

plat::AudioSound* SoundData::GetLibrarySound(bool wait) {
    CreateLibrarySound();
    if (!mpLibrarySound) return nullptr;
    if (wait) WaitWhileOpening();
    if (OpenFailed() || !IsReady()) return nullptr;
    return CurrentSound();
}

float SoundData::GetLength(bool wait) {
    if (mFlags.load() & eLengthKnown) return mLength;
    CreateLibrarySound();
    if (plat::AudioSound* sound = GetLibrarySound(wait)) {
        unsigned ms = 0;
        while (sound->getLength(&ms, plat::kAudioTimeUnitMs) == plat::kAudioNotReady) std::this_thread::yield();
        mLength = float(ms) * 0.001f;
        if (mLength > 0.0f) mFlags.fetch_or(eLengthKnown);
    }
    return mLength;
}

void SoundData::SetStreamMode(bool stream) {
    mFlags.fetch_and(~uint32_t(eSampleRequested | eStreamRequested));
    mFlags.fetch_or(stream ? eStreamRequested : eSampleRequested);
}

void SoundData::SetLoopMode(bool loop) {
    for (plat::AudioSound* sound : {mpLibrarySubSound.load(), mpLibrarySound}) {
        if (!sound) continue;
        while (sound->setLoopCount(loop ? -1 : 0) == plat::kAudioNotReady) std::this_thread::yield();
        while (sound->setMode(loop ? plat::kAudioModeLoopNormal : plat::kAudioModeLoopOff) == plat::kAudioNotReady)
            std::this_thread::yield();
    }
}

void SoundData::SetBusy(bool busy) {
    if (busy) mFlags.fetch_or(eBusy);
    else mFlags.fetch_and(~uint32_t(eBusy));
}

void SoundData::MarkPending() {
    SoundDataLists& lists = SoundDataLists::Get();
    CriticalSectionLock hold(lists.loadedLock);
    if (mFlags.load() & ePending) return;
    mFlags.fetch_or(ePending);
    lists.AppendPending(this);
}

void SoundData::LeavePending() {
    SoundDataLists& lists = SoundDataLists::Get();
    CriticalSectionLock hold(lists.loadedLock);
    if (!(mFlags.load() & ePending)) return;
    mFlags.fetch_and(~uint32_t(ePending));
    lists.RemovePending(this);
}

bool SoundData::AddInstance() {
    CreateLibrarySound();
    if (mpLibrarySound) WaitWhileOpening();
    if (!OpenFailed() && mpLibrarySound) {
        SoundDataLists& lists = SoundDataLists::Get();
        CriticalSectionLock hold(lists.loadedLock);
        lists.RemoveLoaded(this);
        lists.AppendLoaded(this);
    }
    ++mInstanceCount;
    return true;
}

void SoundData::RemoveInstance(bool voiceController) {
    if (mInstanceCount > 0) --mInstanceCount;
    if (mInstanceCount == 0 && voiceController) ReleaseNow();
}

void SoundData::ReleaseIfUnused() {
    if (mInstanceCount != 0) return;
    if (mRingOuts > 0) {
        mbReleaseAfterRingOut = true;
        return;
    }
    ReleaseLibrarySound();
}

void SoundData::ReleaseNow() {
    if (mFlags.load() & eBusy) return;
    if (mRingOuts > 0) {
        mbReleaseAfterRingOut = true;
        return;
    }
    LeavePending();
    ReleaseLibrarySound();
    TrimMemory(false);
}

void SoundData::BeginRingOut() { ++mRingOuts; }

void SoundData::EndRingOut() {
    if (mRingOuts > 0) --mRingOuts;
    if (mRingOuts > 0 || !mbReleaseAfterRingOut) return;
    mbReleaseAfterRingOut = false;
    if (mInstanceCount == 0) ReleaseNow();
}

void SoundData::ReleaseLibrarySound() {
    SoundDataLists& lists = SoundDataLists::Get();
    SoundLoaderLock* lock = mpLoaderLock;
    if (lock) {
        CriticalSectionLock hold(lock->mLock);
        lock->mpOwner = nullptr;
    }
    if (plat::AudioSound* sound = mpLibrarySound) {
        CriticalSectionLock hold(lists.loadedLock);
        lists.RemoveLoaded(this);
        LeavePending();
        // Cleared first: releasing delivers channel ends, whose callbacks may come back here.
        mpLibrarySound = nullptr;
        mpLoaderLock = nullptr;
        mpLibrarySubSound.store(nullptr);
        if (SoundOpenEnded(sound)) {
            sound->release();
            SoundDropLoaderLock(lock);
        } else {
            lists.AppendDeferred(sound, lock);
        }
        lock = nullptr;
    }
    if (lock) {
        mpLoaderLock = nullptr;
        SoundDropLoaderLock(lock);
    }
    mpLibrarySubSound.store(nullptr);
}

plat::AudioResult SoundData::OnOpenComplete(plat::AudioSound* sound, plat::AudioResult result) {
    void* user = nullptr;
    if (!sound || sound->getUserData(&user) != plat::kAudioOk || !user) return plat::kAudioOk;
    auto* lock = static_cast<SoundLoaderLock*>(user);
    CriticalSectionLock hold(lock->mLock);
    SoundData* owner = lock->mpOwner;
    if (!owner) return plat::kAudioOk;
    if (result != plat::kAudioOk) {
        owner->mOpenResult.store(result);
        owner->mFlags.fetch_or(eOpenFailed);
    } else {
        owner->mFlags.fetch_and(~uint32_t(eOpenFailed));
        int count = 0;
        if (sound->getNumSubSounds(&count) == plat::kAudioOk && count > 0) {
            plat::AudioSound* sub = nullptr;
            if (sound->getSubSound(0, &sub) == plat::kAudioOk) owner->mpLibrarySubSound.store(sub);
        }
    }
    return plat::kAudioOk;
}

void SoundData::CreatePending() {
    SoundDataLists& lists = SoundDataLists::Get();
    for (SoundData* d = lists.pendingHead; d;) {
        SoundData* next = d->mpPendingNext;
        if (d->OpenFailed() || d->IsReady()) {
            d->LeavePending();
        } else if (!d->mpLibrarySound) {
            d->CreateLibrarySound();
            return;
        }
        d = next;
    }
}

void SoundData::ReleaseDeferred() {
    SoundDataLists& lists = SoundDataLists::Get();
    CriticalSectionLock hold(lists.loadedLock);
    for (SoundDataLists::Deferred* node = lists.deferredHead; node;) {
        SoundDataLists::Deferred* next = node->mpNext;
        if (SoundOpenEnded(node->mpSound)) {
            node->mpSound->release();
            SoundDropLoaderLock(node->mpLock);
            lists.RemoveDeferred(node);
        }
        node = next;
    }
}

int SoundData::TrimMemory(bool force) {
    SoundDataLists& lists = SoundDataLists::Get();
    CriticalSectionLock trim(lists.trimLock);
    if (lists.trimming) return 0;
    lists.trimming = true;
    const int before = SoundLibraryMemoryInUse();
    int now = before;
    if (now > kTrimThreshold || force) {
        CriticalSectionLock hold(lists.loadedLock);
        for (SoundData* d = lists.loadedOldest; d;) {
            SoundData* next = d->mpLoadedNewer;
            if (d->mInstanceCount == 0) {
                if (!(d->mFlags.load() & eBusy) && d->mRingOuts == 0) {
                    d->LeavePending();
                    d->ReleaseLibrarySound();
                    { CriticalSectionLock again(lists.loadedLock); }
                    TrimMemory(false); // nested: answers 0
                    // A channel end delivered by the release may have changed the list.
                    if (next && !next->mbInLoaded) next = lists.loadedOldest;
                }
                now = SoundLibraryMemoryInUse();
                if (now < kTrimThreshold && !force) break;
            }
            d = next;
        }
    }
    lists.trimming = false;
    return before - now;
}

void SoundData::ReleaseAll() {
    SoundDataLists& lists = SoundDataLists::Get();
    {
        CriticalSectionLock hold(lists.loadedLock);
        for (SoundData* d = lists.loadedOldest; d;) {
            SoundData* next = d->mpLoadedNewer;
            if (!(d->mFlags.load() & eBusy)) {
                d->LeavePending();
                d->ReleaseLibrarySound();
                { CriticalSectionLock again(lists.loadedLock); }
                TrimMemory(false);
                if (next && !next->mbInLoaded) next = lists.loadedOldest;
            }
            d = next;
        }
    }
    if (plat::AudioSystem* system = SoundSystem::GetAudioSystem()) {
        int playing = 0;
        system->getChannelsPlaying(&playing);
        for (int i = 0; i < 24; ++i) {
            plat::AudioChannel channel;
            if (system->getChannel(i, &channel) == plat::kAudioOk) channel.stop();
        }
    }
    for (;;) {
        ReleaseDeferred();
        if (GetDeferredCount() == 0) break;
        std::this_thread::yield();
    }
}

Handle<PropertySet> SoundData::FindProperties(Symbol name) {
    Symbol props = name;
    props.Concat(".prop");
    const Handle<PropertySet>& module = SoundSystem::GetModuleProperties();
    if (IsResourceLocated(props)) {
        Handle<PropertySet> own{ResourceAddress(props)};
        if (PropertySet* set = own.GetObject())
            if (set->IsParentOrSelf(module, true)) return own;
    }
    return module;
}

void SoundData::MakeModuleDefaults(PropertySet& set) {
    set.SetKeyValue(Symbol("Sound Data: Volume dB"), 0.0f, true);
    set.SetKeyValue(Symbol("Sound Data: Reverb Wet Mix dB"), 0.0f, true);
    set.SetKeyValue(Symbol("Sound Data: Reverb Dry Mix dB"), 0.0f, true);
    set.SetKeyValue(Symbol("Sound Data: Pitch Cents"), int32_t(0), true);
    set.SetKeyValue(Symbol("pan"), 0.0f, true);
    set.SetKeyValue(Symbol("Sound Data: Bus Override"), Symbol(), true);
    set.SetKeyValue(Symbol("Sound Data: Play as Stream"), false, true);
    set.SetKeyValue(Symbol("Sound Data: Play in 3d On Chore Agent"), false, true);
    set.SetKeyValue(Symbol("Sound Data: Enable Low Pass Filter"), false, true);
    set.SetKeyValue(Symbol("Sound Data: Enable High Pass Filter"), false, true);
    set.SetKeyValue(Symbol("Sound Data: Low Pass Filter Cutoff Frequence"), 22000.0f, true);
    set.SetKeyValue(Symbol("Sound Data: High Pass Filter Cutoff Frequence"), 0.0f, true);
}

bool SoundData::RegisterModuleProperties(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    MakeModuleDefaults(defaults);
    return MergeDefaultsIntoPropertyResource(location, kModulePropsName, defaults);
}

int SoundData::GetPendingCount() { return SoundDataLists::Get().pendingCount; }

int SoundData::GetDeferredCount() {
    SoundDataLists& lists = SoundDataLists::Get();
    CriticalSectionLock hold(lists.loadedLock);
    return lists.deferredCount;
}

std::vector<SoundData*> SoundData::GetLoadedList() {
    SoundDataLists& lists = SoundDataLists::Get();
    CriticalSectionLock hold(lists.loadedLock);
    std::vector<SoundData*> out;
    for (SoundData* d = lists.loadedOldest; d; d = d->mpLoadedNewer) out.push_back(d);
    return out;
}

void SoundData::SetCreateSoundForTest(CreateSoundFn fn) { SoundDataLists::Get().createSound = fn; }

void SoundData::ResetReportsForTest() {
    SoundDataLists& lists = SoundDataLists::Get();
    std::lock_guard<std::mutex> hold(lists.reportLock);
    lists.reported.clear();
}
