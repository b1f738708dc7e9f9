// Sound data resources on the no-sound output: loading by name, the library sound's
// creation, readiness and length, the pending, loaded and deferred-release lists, the
// memory trim, the property files and shutdown. Sounds come from a registered location
// whose reads can be held, so a sound can be caught while it opens.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Audio/AudioChannel.h"
#include "Platform/Audio/AudioClock.h"
#include "Platform/Audio/AudioMemory.h"
#include "Platform/Audio/AudioSound.h"
#include "Platform/Audio/AudioSystem.h"
#include "audio/SoundData.h"
#include "audio/SoundSystem.h"
#include "audio/support/SoundFileLocation.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/Meta.h"
#include "meta/MethodOptimizedImpl.h"
#include "resource/PropertySet.h"
#include "resource/ResourceMetaOperations.h"
#include "scene/support/AgentWorld.h"

namespace {

// What the last library sound was asked with; a count of refusals to give before answering.
struct SoundDataCreateCall {
    std::string name;
    unsigned mode = 0;
    plat::AudioCreateSoundInfo info;
    int calls = 0;
    int refuse = 0;
};
SoundDataCreateCall gSoundDataCreate;

plat::AudioResult SoundDataRecordCreate(plat::AudioSystem* system, const char* name, unsigned mode,
                                        const plat::AudioCreateSoundInfo* info, plat::AudioSound** sound) {
    ++gSoundDataCreate.calls;
    gSoundDataCreate.name = name;
    gSoundDataCreate.mode = mode;
    gSoundDataCreate.info = *info;
    if (gSoundDataCreate.refuse > 0) {
        --gSoundDataCreate.refuse;
        *sound = nullptr;
        return plat::kAudioOutOfMemory;
    }
    return system->createSound(name, mode, info, sound);
}

class SoundDataTest : public scenetest::AgentWorld {
protected:
    void SetUp() override {
        AgentWorld::SetUp();
        ASSERT_TRUE(CreateEngineConsole(false));
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SoundSystem::ResetForTest();
        SoundSystem::SetSetupForTest(&soundtest::SoundSilentOutput);
        gSoundDataCreate = SoundDataCreateCall();
        mFiles = new soundtest::SoundFileLocation("sound-data-files");
        ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("Sounds"), 1, Ptr<ResourceLogicalLocation>(mFiles)));
        mFiles->Put("tone.wav", soundtest::SoundFileWav(22050)); // one second
        ASSERT_TRUE(SoundSystem::Initialize());
    }
    void TearDown() override {
        soundtest::gSoundFileGateClosed = false;
        SoundData::SetCreateSoundForTest(nullptr);
        mHandles.clear();
        SoundSystem::ResetForTest();
        DestroyEngineConsole();
        AgentWorld::TearDown();
        EXPECT_EQ(SoundData::GetPendingCount(), 0);
        EXPECT_EQ(SoundData::GetDeferredCount(), 0);
    }

    // The sound data of name through the cache (held until the test ends).
    SoundData* Data(const char* name) {
        mHandles.emplace_back(ResourceAddress(name));
        return mHandles.back().GetObject();
    }
    static int OpenState(plat::AudioSound* sound) {
        int state = -1;
        sound->getOpenState(&state, nullptr, nullptr, nullptr);
        return state;
    }
    // Frames until every parked library sound is released.
    static void FramesUntilNothingIsParked() {
        for (int i = 0; i < 100000 && SoundData::GetDeferredCount() > 0; ++i) {
            SoundSystem::Update();
            std::this_thread::yield();
        }
        ASSERT_EQ(SoundData::GetDeferredCount(), 0);
    }
    static int ReportsOf(const std::string& text) {
        int n = 0;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i) {
            const ConsoleBase::Line line = GetEngineConsole()->GetLine(i);
            n += line.mChannel == "Sound" && std::string(line.mText.c_str()) == text;
        }
        return n;
    }

    soundtest::SoundFileLocation* mFiles = nullptr; // deleted with every location
    std::vector<Handle<SoundData>> mHandles;
};

TEST_F(SoundDataTest, LoadRequestsAndTheSimpleOperations) {
    MetaClassDescription* desc = GetMetaClassDescription<SoundData>();
    Ptr<ResourceConcreteLocation> files(mFiles);
    struct Case {
        int32_t kind;
        const char* name;
        bool giveLocation;
        int answer;
        bool found;
        bool object;
    };
    const Case cases[] = {
        {ResourceRequest::eRequestLoad, "tone.wav", false, 1, true, true},
        {ResourceRequest::eRequestLoad, "tone.wav", true, 1, true, true},
        {ResourceRequest::eRequestLoad, "missing.wav", false, 0, false, false},
        {ResourceRequest::eRequestLoad, "missing.wav", true, 0, false, false},
        {ResourceRequest::eRequestExists, "tone.wav", false, 1, true, false},
        {ResourceRequest::eRequestExists, "missing.wav", false, 1, false, false},
        {ResourceRequest::eRequestLocate, "tone.wav", false, 1, true, false},
        {ResourceRequest::eRequestLocate, "missing.wav", false, 0, false, false},
        {ResourceRequest::eRequestLocate, "missing.wav", true, 1, false, false},
        // The cache's preload: a sound has no stored form to read ahead.
        {ResourceRequest::eRequestOpen, "tone.wav", false, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(c.kind) + (c.giveLocation ? " at" : ""));
        ResourceRequest request;
        request.mKind = c.kind;
        request.mName = Symbol(c.name);
        if (c.giveLocation) request.mpLocation = files;
        EXPECT_EQ(PerformResourceOperation(nullptr, desc, MetaOperation_Load, &request), c.answer);
        EXPECT_EQ(request.mbResult, c.found);
        EXPECT_FALSE(request.mpStream);
        ASSERT_EQ(request.mpObject != nullptr, c.object);
        if (!request.mpObject) continue;
        auto* data = static_cast<SoundData*>(request.mpObject);
        EXPECT_EQ(data->GetName(), Symbol(c.name));
        EXPECT_EQ(data->GetLocation(), files);
        EXPECT_EQ(data->GetHeldLibrarySound(), nullptr); // loading reads nothing
        desc->DeleteObject(data);
    }

    // Through the cache: the record is attached; a name nowhere leaves the handle empty.
    Handle<SoundData> tone{ResourceAddress("tone.wav")};
    ASSERT_NE(tone.GetObject(), nullptr);
    EXPECT_EQ(tone.GetObject()->GetHandleInfo(), tone.GetHandleObjectInfo());
    EXPECT_EQ(Handle<SoundData>(ResourceAddress("missing.wav")).GetObject(), nullptr);

    // Every sound extension names the one type, in any case.
    for (const char* ext : {"wav", "vox", "aud", "mp3", "ogg", "aif", "wma", "wmv", "mid", "mod", "OGG", ".Mp3"})
        EXPECT_EQ(MetaClassDescription::FindByExtension(ext), desc) << ext;
    EXPECT_STREQ(desc->GetExtension(), "wav");
    EXPECT_EQ(mCache->FindOrCreateByName("theme.ogg")->GetObjectDescription(), desc);

    SoundData* data = tone.GetObject();
    for (int id : {MetaOperation_SetupChoreResource, MetaOperation_LoadDependantResources, MetaOperation_Op16,
                   MetaOperation_Op59})
        EXPECT_EQ(Meta::PerformOperation(data, desc, nullptr, id, nullptr), eMetaOp_Succeed) << id;
    float zero = 5.0f;
    EXPECT_EQ(Meta::PerformOperation(data, desc, nullptr, MetaOperation_Op30, &zero), eMetaOp_Succeed);
    EXPECT_EQ(zero, 0.0f);
    float length = 0.0f;
    EXPECT_EQ(Meta::PerformOperation(data, desc, nullptr, MetaOperation_GetLength, &length), eMetaOp_Succeed);
    EXPECT_NEAR(length, 1.0f, 0.001f);

    // Statistics: read with parents, written back as own keys.
    Handle<PropertySet> parent = StoredSet("sound_stats_parent.prop", [](PropertySet& s) {
        s.SetKeyValue(Symbol("Number of Sounds"), int32_t(2), true);
        s.SetKeyValue(Symbol("Sound Length"), 1.5f, true);
    });
    PropertySet stats;
    stats.AddParent(parent, false);
    EXPECT_EQ(Meta::PerformOperation(data, desc, nullptr, MetaOperation_Op39, &stats), eMetaOp_Succeed);
    int32_t count = 0;
    float total = 0.0f;
    EXPECT_TRUE(stats.GetKeyValue(Symbol("Number of Sounds"), count, false));
    EXPECT_TRUE(stats.GetKeyValue(Symbol("Sound Length"), total, false));
    EXPECT_EQ(count, 3);
    EXPECT_NEAR(total, 2.5f, 0.001f);
    int32_t parentCount = 0;
    parent.GetObject()->GetKeyValue(Symbol("Number of Sounds"), parentCount, false);
    EXPECT_EQ(parentCount, 2);
}

TEST_F(SoundDataTest, CreationAsksTheLayerForAStreamOrSampleByName) {
    SoundData::SetCreateSoundForTest(&SoundDataRecordCreate);
    SoundData* data = Data("tone.wav");
    ASSERT_NE(data, nullptr);

    // createSound giving nothing leaves no sound; the next user tries again.
    gSoundDataCreate.refuse = 1;
    data->CreateLibrarySound();
    EXPECT_EQ(gSoundDataCreate.calls, 1);
    EXPECT_EQ(data->GetHeldLibrarySound(), nullptr);
    EXPECT_TRUE(SoundData::GetLoadedList().empty());
    ASSERT_NE(data->GetLibrarySound(true), nullptr);
    EXPECT_EQ(gSoundDataCreate.calls, 2);

    char expected[64];
    std::snprintf(expected, sizeof expected, "%llu/%llu",
                  static_cast<unsigned long long>(Symbol("sound-data-files").GetCRC()),
                  static_cast<unsigned long long>(Symbol("tone.wav").GetCRC()));
    EXPECT_EQ(gSoundDataCreate.name, expected);
    EXPECT_EQ(gSoundDataCreate.mode, 0x0A0000CAu | 0x10000u);
    EXPECT_EQ(gSoundDataCreate.info.size, 136);
    EXPECT_EQ(gSoundDataCreate.info.suggestedSoundType, 7);
    EXPECT_EQ(gSoundDataCreate.info.openCallback, &SoundData::OnOpenComplete);
    void* user = nullptr;
    data->GetHeldLibrarySound()->getUserData(&user);
    EXPECT_EQ(user, data->GetLoaderLock());
    EXPECT_NE(user, nullptr);
    EXPECT_EQ(SoundData::GetLoadedList(), std::vector<SoundData*>{data});

    // A sample once asked for; a present sound is kept.
    data->CreateLibrarySound();
    EXPECT_EQ(gSoundDataCreate.calls, 2);
    data->ReleaseLibrarySound();
    data->SetStreamMode(false);
    EXPECT_EQ(data->GetFlags() & 0x180u, 0x80u);
    ASSERT_NE(data->GetLibrarySound(true), nullptr);
    EXPECT_EQ(gSoundDataCreate.mode, 0x0A00024Au | 0x10000u);
    data->SetStreamMode(true);
    EXPECT_EQ(data->GetFlags() & 0x180u, 0x100u);
}

TEST_F(SoundDataTest, LengthWaitsOnlyWhenAskedAndIsCachedWhenPositive) {
    mFiles->Put("blip.wav", soundtest::SoundFileWav(10)); // under a millisecond
    mFiles->Put("noise.wav", {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd', ' ', 'f', 'i', 'l', 'e'});
    SoundData* tone = Data("tone.wav");
    soundtest::gSoundFileGateClosed = true;
    EXPECT_EQ(tone->GetLength(false), 0.0f); // still opening
    EXPECT_EQ(tone->GetLibrarySound(false), nullptr);
    EXPECT_FALSE(tone->IsReady());
    EXPECT_EQ(OpenState(tone->GetHeldLibrarySound()), plat::kAudioOpenLoading);
    std::thread opener([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        soundtest::gSoundFileGateClosed = false;
    });
    EXPECT_NEAR(tone->GetLength(true), 1.0f, 0.001f);
    opener.join();
    EXPECT_TRUE(tone->GetFlags() & SoundData::eLengthKnown);
    tone->ReleaseLibrarySound();
    EXPECT_NEAR(tone->GetLength(false), 1.0f, 0.001f); // cached: no new library sound
    EXPECT_EQ(tone->GetHeldLibrarySound(), nullptr);

    SoundData* blip = Data("blip.wav");
    EXPECT_EQ(blip->GetLength(true), 0.0f);
    EXPECT_TRUE(blip->IsReady());
    EXPECT_FALSE(blip->GetFlags() & SoundData::eLengthKnown);

    // A failed open: every length 0, never ready, reported once, until a new library sound.
    SoundData* noise = Data("noise.wav");
    EXPECT_EQ(noise->GetLength(true), 0.0f);
    EXPECT_TRUE(noise->GetFlags() & SoundData::eOpenFailed);
    EXPECT_FALSE(noise->IsReady());
    EXPECT_EQ(noise->GetLibrarySound(true), nullptr);
    EXPECT_EQ(noise->GetLength(true), 0.0f);
    EXPECT_EQ(ReportsOf("Sound noise.wav: unsupported format"), 1);
    mFiles->Put("noise.wav", soundtest::SoundFileWav(11025));
    EXPECT_FALSE(noise->IsReady()); // the failed sound is kept
    noise->ReleaseLibrarySound();
    EXPECT_NEAR(noise->GetLength(true), 0.5f, 0.001f);
    EXPECT_TRUE(noise->IsReady());
    EXPECT_FALSE(noise->GetFlags() & SoundData::eOpenFailed);
}

TEST_F(SoundDataTest, PendingLoadedAndParkedLists) {
    for (const char* n : {"a.wav", "b.wav", "c.wav"}) mFiles->Put(n, soundtest::SoundFileWav(2205));
    SoundData* a = Data("a.wav");
    SoundData* b = Data("b.wav");
    SoundData* c = Data("c.wav");
    for (SoundData* d : {a, b, c, a}) d->MarkPending();
    EXPECT_EQ(SoundData::GetPendingCount(), 3);
    // At most one library sound is made per frame, in list order.
    int made = 0;
    for (int frame = 0; frame < 3; ++frame) {
        SoundSystem::Update();
        int now = 0;
        for (SoundData* d : {a, b, c}) now += d->GetHeldLibrarySound() != nullptr;
        EXPECT_EQ(now, made + 1) << frame;
        made = now;
    }
    EXPECT_EQ(SoundData::GetLoadedList(), (std::vector<SoundData*>{a, b, c}));
    for (SoundData* d : {a, b, c}) d->GetLibrarySound(true);
    SoundSystem::Update(); // ready data leave the list
    EXPECT_EQ(SoundData::GetPendingCount(), 0);

    // An instance waits for its sound and moves it to the newest end.
    a->ReleaseLibrarySound();
    soundtest::gSoundFileGateClosed = true;
    std::thread opener([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        soundtest::gSoundFileGateClosed = false;
    });
    EXPECT_TRUE(a->AddInstance());
    opener.join();
    EXPECT_TRUE(a->IsReady());
    EXPECT_EQ(a->GetInstanceCount(), 1);
    b->AddInstance();
    EXPECT_EQ(SoundData::GetLoadedList(), (std::vector<SoundData*>{c, a, b}));

    // A voice's last instance lets go at once; another keeps its sound until released.
    a->RemoveInstance(true);
    EXPECT_EQ(a->GetHeldLibrarySound(), nullptr);
    b->RemoveInstance(false);
    EXPECT_NE(b->GetHeldLibrarySound(), nullptr);
    b->ReleaseIfUnused();
    EXPECT_EQ(b->GetHeldLibrarySound(), nullptr);

    // Let go while opening: parked until the open ends; the late open-complete (a failure
    // here) reaches no owner.
    mFiles->Put("bad.wav", std::vector<uint8_t>(64, 0x5A));
    SoundData* bad = Data("bad.wav");
    soundtest::gSoundFileGateClosed = true;
    bad->CreateLibrarySound();
    bad->MarkPending();
    bad->ReleaseLibrarySound();
    EXPECT_EQ(bad->GetHeldLibrarySound(), nullptr);
    EXPECT_EQ(bad->GetLoaderLock(), nullptr);
    EXPECT_FALSE(bad->GetFlags() & SoundData::ePending);
    EXPECT_EQ(SoundData::GetDeferredCount(), 1);
    SoundSystem::Update();
    EXPECT_EQ(SoundData::GetDeferredCount(), 1);
    soundtest::gSoundFileGateClosed = false;
    FramesUntilNothingIsParked();
    EXPECT_EQ(bad->GetFlags() & SoundData::eOpenFailed, 0u);
    EXPECT_EQ(ReportsOf("Sound bad.wav: unsupported format"), 0);
}

// Ends the channel's sound by a trim inside the trim: that call answers 0.
int gSoundDataNestedTrim = -1;
plat::AudioResult SoundDataTrimOnEnd(const plat::AudioChannel&, int type, void*, void*) {
    if (type == plat::kAudioChannelCallbackEnd) gSoundDataNestedTrim = SoundData::TrimMemory(true);
    return plat::kAudioOk;
}

TEST_F(SoundDataTest, ForcedTrimWalksEverythingUnusedOldestFirst) {
    for (const char* n : {"a.wav", "b.wav", "c.wav"}) mFiles->Put(n, soundtest::SoundFileWav(2205));
    SoundData* a = Data("a.wav");
    SoundData* b = Data("b.wav");
    SoundData* c = Data("c.wav");
    for (SoundData* d : {a, b, c}) ASSERT_NE(d->GetLibrarySound(true), nullptr);
    b->AddInstance();
    c->SetBusy(true);
    EXPECT_EQ(SoundData::GetLoadedList(), (std::vector<SoundData*>{a, c, b}));
    plat::AudioChannel channel;
    ASSERT_EQ(SoundSystem::GetAudioSystem()->playSound(plat::kAudioChannelFree, a->GetHeldLibrarySound(), false, &channel),
              plat::kAudioOk);
    channel.setCallback(&SoundDataTrimOnEnd);
    gSoundDataNestedTrim = -1;
    // Below the threshold an unforced trim releases nothing.
    EXPECT_EQ(SoundData::TrimMemory(false), 0);
    EXPECT_EQ(SoundData::GetLoadedList().size(), 3u);

    EXPECT_GT(SoundData::TrimMemory(true), 0);
    EXPECT_EQ(gSoundDataNestedTrim, 0);
    EXPECT_EQ(a->GetHeldLibrarySound(), nullptr);
    EXPECT_EQ(SoundData::GetLoadedList(), (std::vector<SoundData*>{c, b}));
    c->SetBusy(false);
    b->RemoveInstance(false);
}

TEST_F(SoundDataTest, UnforcedTrimStopsBelowTwelveMegabytes) {
    // Three samples of 4.2 MB: the library holds more than 12 MB once all are open.
    constexpr uint32_t kFrames = 2100000;
    for (const char* n : {"a.wav", "b.wav", "c.wav"}) mFiles->Put(n, soundtest::SoundFileWav(kFrames));
    std::vector<SoundData*> datas;
    for (const char* n : {"a.wav", "b.wav", "c.wav"}) {
        SoundData* d = Data(n);
        d->SetStreamMode(false);
        ASSERT_NE(d->GetLibrarySound(true), nullptr) << n;
        datas.push_back(d);
    }
    int current = 0;
    plat::AudioMemoryGetStats(&current, nullptr, false);
    ASSERT_GT(current, SoundData::kTrimThreshold);
    const int freed = SoundData::TrimMemory(false);
    EXPECT_GT(freed, int(kFrames * 2));
    EXPECT_EQ(datas[0]->GetHeldLibrarySound(), nullptr);
    EXPECT_EQ(SoundData::GetLoadedList(), (std::vector<SoundData*>{datas[1], datas[2]}));
    // The frame's trim keeps what is below the threshold.
    SoundSystem::Update();
    EXPECT_EQ(SoundData::GetLoadedList().size(), 2u);
}

// Hears one key's changes, of whichever type, as its index.
struct SoundDataKeyHeard {
    std::vector<int>* order = nullptr;
    int index = 0;
    void OnFloat(float) { order->push_back(index); }
    void OnInt(int) { order->push_back(index); }
    void OnBool(bool) { order->push_back(index); }
    void OnSymbol(const Symbol&) { order->push_back(index); }
};

TEST_F(SoundDataTest, ModuleDefaultsAreMadeInTheirFixedOrder) {
    const char* const keys[] = {
        "Sound Data: Volume dB", "Sound Data: Reverb Wet Mix dB", "Sound Data: Reverb Dry Mix dB",
        "Sound Data: Pitch Cents", "pan", "Sound Data: Bus Override", "Sound Data: Play as Stream",
        "Sound Data: Play in 3d On Chore Agent", "Sound Data: Enable Low Pass Filter",
        "Sound Data: Enable High Pass Filter", "Sound Data: Low Pass Filter Cutoff Frequence",
        "Sound Data: High Pass Filter Cutoff Frequence",
    };
    constexpr int kKeys = int(sizeof keys / sizeof keys[0]);
    std::vector<int> order;
    std::vector<SoundDataKeyHeard> heard(kKeys);
    PropertySet set;
    // Listened to last key first, so the order heard is the order the keys were made in.
    for (int i = kKeys - 1; i >= 0; --i) {
        heard[size_t(i)] = {&order, i};
        const Symbol key(keys[i]);
        set.AddKeyCallback(key, MakeMethodCallback(&heard[size_t(i)], &SoundDataKeyHeard::OnFloat));
        set.AddKeyCallback(key, MakeMethodCallback(&heard[size_t(i)], &SoundDataKeyHeard::OnInt));
        set.AddKeyCallback(key, MakeMethodCallback(&heard[size_t(i)], &SoundDataKeyHeard::OnBool));
        set.AddKeyCallback(key, MakeMethodCallback(&heard[size_t(i)], &SoundDataKeyHeard::OnSymbol));
    }
    SoundData::MakeModuleDefaults(set);
    PropertySet::ProcessPendingChanges();
    std::vector<int> expected(kKeys);
    for (int i = 0; i < kKeys; ++i) expected[size_t(i)] = i;
    EXPECT_EQ(order, expected);
    EXPECT_EQ(set.GetNumKeys(false), kKeys);
}

TEST_F(SoundDataTest, PropertiesComeFromTheSoundsOwnFileOnlyWhenItInheritsTheModuleFile) {
    ASSERT_TRUE(SoundData::RegisterModuleProperties(Ptr<ResourceConcreteLocation>(mGame)));
    Handle<PropertySet> module = SoundSystem::GetModuleProperties();
    PropertySet* defaults = module.GetObject();
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->GetNumKeys(false), 12);
    auto F = [&](const char* key) {
        float v = -1.0f;
        EXPECT_TRUE(defaults->GetKeyValue(Symbol(key), v, false)) << key;
        return v;
    };
    auto B = [&](const char* key) {
        bool v = true;
        EXPECT_TRUE(defaults->GetKeyValue(Symbol(key), v, false)) << key;
        return v;
    };
    for (const char* key : {"Sound Data: Volume dB", "Sound Data: Reverb Wet Mix dB", "Sound Data: Reverb Dry Mix dB",
                            "pan", "Sound Data: High Pass Filter Cutoff Frequence"})
        EXPECT_EQ(F(key), 0.0f) << key;
    EXPECT_EQ(F("Sound Data: Low Pass Filter Cutoff Frequence"), 22000.0f);
    for (const char* key : {"Sound Data: Play as Stream", "Sound Data: Play in 3d On Chore Agent",
                            "Sound Data: Enable Low Pass Filter", "Sound Data: Enable High Pass Filter"})
        EXPECT_FALSE(B(key)) << key;
    int32_t cents = -1;
    EXPECT_TRUE(defaults->GetKeyValue(Symbol("Sound Data: Pitch Cents"), cents, false));
    EXPECT_EQ(cents, 0);
    Symbol bus("x");
    EXPECT_TRUE(defaults->GetKeyValue(Symbol("Sound Data: Bus Override"), bus, false));
    EXPECT_TRUE(bus.IsEmpty());

    StoredSet("own.wav.prop", [&](PropertySet& s) { s.AddParent(module, false); });
    StoredSet("grand.wav.prop", [&](PropertySet& s) { s.AddParent(Handle<PropertySet>(ResourceAddress("own.wav.prop")), false); });
    StoredSet("loose.wav.prop", [](PropertySet& s) { s.SetKeyValue(Symbol("pan"), 1.0f, true); });
    struct Case {
        const char* sound;
        const char* answer;
    };
    for (const Case& c : {Case{"own.wav", "own.wav.prop"}, Case{"grand.wav", "grand.wav.prop"},
                          Case{"loose.wav", SoundData::kModulePropsName}, Case{"none.wav", SoundData::kModulePropsName}}) {
        EXPECT_EQ(SoundData::FindProperties(Symbol(c.sound)).GetObjectName(), Symbol(c.answer)) << c.sound;
    }
}

TEST_F(SoundDataTest, ShutdownReleasesEverythingAndARestartPlaysAgain) {
    for (const char* n : {"a.wav", "b.wav", "c.wav"}) mFiles->Put(n, soundtest::SoundFileWav(22050));
    SoundData* a = Data("a.wav");
    SoundData* b = Data("b.wav");
    SoundData* c = Data("c.wav");
    plat::AudioSystem* system = SoundSystem::GetAudioSystem();
    plat::AudioChannel channel;
    ASSERT_EQ(system->playSound(plat::kAudioChannelFree, a->GetLibrarySound(true), false, &channel), plat::kAudioOk);
    a->AddInstance();
    soundtest::gSoundSilentClock.AdvanceMilliseconds(50);
    SoundSystem::Update();
    // b opens while the shutdown begins; c was let go while opening.
    soundtest::gSoundFileGateClosed = true;
    b->CreateLibrarySound();
    c->CreateLibrarySound();
    c->ReleaseLibrarySound();
    std::thread opener([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        soundtest::gSoundFileGateClosed = false;
    });
    SoundSystem::Shutdown();
    opener.join();
    for (SoundData* d : {a, b, c}) {
        EXPECT_EQ(d->GetHeldLibrarySound(), nullptr);
        EXPECT_EQ(d->GetLoaderLock(), nullptr);
    }
    EXPECT_TRUE(SoundData::GetLoadedList().empty());
    EXPECT_EQ(SoundData::GetDeferredCount(), 0);
    EXPECT_EQ(soundtest::gSoundFileStreamsAlive.load(), 0);
    EXPECT_FALSE(SoundSystem::GetModuleProperties().GetHandleObjectInfo());

    // A restart opens and plays the same data again.
    ASSERT_TRUE(SoundSystem::Initialize());
    ASSERT_NE(b->GetLibrarySound(true), nullptr);
    ASSERT_EQ(SoundSystem::GetAudioSystem()->playSound(plat::kAudioChannelFree, b->GetLibrarySound(true), false, &channel),
              plat::kAudioOk);
    a->RemoveInstance(false);
    // Every channel stops, also one whose sound no data holds.
    plat::AudioSound* loose = nullptr;
    ASSERT_EQ(SoundSystem::GetAudioSystem()->createSound(soundtest::SoundFileName("sound-data-files", "a.wav").c_str(),
                                                         0, nullptr, &loose),
              plat::kAudioOk);
    ASSERT_EQ(SoundSystem::GetAudioSystem()->playSound(plat::kAudioChannelFree, loose, false, &channel), plat::kAudioOk);
    SoundData::ReleaseAll();
    int playing = -1;
    SoundSystem::GetAudioSystem()->getChannelsPlaying(&playing);
    EXPECT_EQ(playing, 0);
    EXPECT_EQ(b->GetHeldLibrarySound(), nullptr);
    loose->release();
    soundtest::gSoundFileGateClosed = true;
    c->CreateLibrarySound();
    soundtest::gSoundFileGateClosed = false;
    // The cache outlives the sound system: its data touch no layer object afterwards.
    SoundSystem::Shutdown();
}

} // namespace
