// Line playback: a chore's spoken line sets its controller up as a voice, attaches a
// subtitle under a name of its own, then plays the mouth (the line's own animation, a
// mumble mouth or a style idle), lip sync and the voice. Nested additions are recorded by
// stand-in operations on the animation, chore and sound descriptions.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "anim/AddToChore.h"
#include "anim/AnimOrChore.h"
#include "anim/Animation.h"
#include "anim/AnimationMixerInstall.h"
#include "anim/KeyframedValue.h"
#include "anim/PlaybackController.h"
#include "audio/SoundData.h"
#include "chore/ActingPaletteClass.h"
#include "chore/Chore.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreMetaClasses.h"
#include "chore/ChoreResource.h"
#include "chore/LinePlayback.h"
#include "chore/LipSync2.h"
#include "chore/StyleGuide.h"
#include "meta/Meta.h"
#include "meta/MetaClass.h"
#include "resource/PropertySet.h"
#include "scene/AgentModules.h"
#include "scene/support/AgentWorld.h"
#include "scene/support/SceneRecord.h"
#include "scene/support/SceneStreams.h"
#include "text/DialogInstanceID.h"
#include "text/LanguageDB.h"
#include "text/LanguageRes.h"
#include "text/LanguageResource.h"
#include "text/Subtitle.h"

namespace {

// What nested additions reached, by the object's name.
std::vector<std::string> gLinePlaybackAdded;
std::map<void*, std::string> gLinePlaybackNames;

int LinePlaybackRecordAdd(void* obj, MetaClassDescription*, MetaMemberDescription*, void*) {
    auto it = gLinePlaybackNames.find(obj);
    gLinePlaybackAdded.push_back(it == gLinePlaybackNames.end() ? std::string("?") : it->second);
    return eMetaOp_Succeed;
}

constexpr uint32_t kLinePlaybackDB = 3;

class LinePlaybackTest : public scenetest::AgentWorld {
public: // the case builders use these
    void SetUp() override {
        AgentWorld::SetUp();
        RegisterChoreMetaClasses();
        StartAnimationSystem();
        InitModulePropertyHandles(&mPrefs);
        for (MetaClassDescription* d : {GetMetaClassDescription<Animation>(), GetMetaClassDescription<SoundData>(),
                                        GetMetaClassDescription<Chore>()}) {
            d->InstallOperation(MetaOperation_AddToChore, &LinePlaybackRecordAdd);
            for (MetaOperationDescription* op = d->mpFirstOperation; op; op = op->mpNext)
                if (op->mId == MetaOperation_AddToChore) {
                    mSaved.push_back({op, op->mpOpFn});
                    op->mpOpFn = &LinePlaybackRecordAdd;
                }
        }
        gLinePlaybackAdded.clear();
        gLinePlaybackNames.clear();
        mRoom = MakeScene("line_room.scene");
        mBob = mRoom->CreateAgent("Bob", Handle<PropertySet>(), Vector3(), Quaternion(), false);
        for (const char* name : {"own.anm", "mumble.anm", "base.anm", "ctl_a.anm", "ctl_b.anm", "ctl_c.anm",
                                 "idle_mouth.anm", "target.anm"})
            Keep(name, GetMetaClassDescription<Animation>());
        for (const char* name : {"voice.wav", "target.wav"}) Keep(name, GetMetaClassDescription<SoundData>());
        mDB = std::make_unique<LanguageDB>();
        mDB->miUniqueID = kLinePlaybackDB;
    }
    void TearDown() override {
        for (Ptr<PlaybackController>& c : mControllers)
            if (c) c->Kill();
        mControllers.clear();
        PlaybackController::CollectReleased();
        EXPECT_EQ(Subtitle::GetList().GetCount(), 0);
        for (auto& [op, fn] : mSaved) op->mpOpFn = fn;
        mPrefs.SetKeyValue(Symbol("Enable LipSync 2.0"), false, true);
        PropertySet::ProcessPendingChanges();
        ShutdownModulePropertyHandles();
        mInsts.clear();
        AgentWorld::TearDown();
        mDB.reset();
        mRecords.clear();
        for (void* o : mLooseChores) GetMetaClassDescription<Chore>()->DeleteObject(o);
        PropertySet::ProcessPendingChanges();
        HandleObjectInfo::DestroyUnreferenced();
    }

    void* Keep(const char* name, MetaClassDescription* desc) {
        void* object = desc->NewObject();
        scenetest::KeptRecord(mRecords, name, desc, object);
        gLinePlaybackNames[object] = name;
        return object;
    }
    LanguageRes* Record(uint32_t local, const char* resName) {
        const uint32_t id = MakeLanguageResID(0, kLinePlaybackDB, local);
        LanguageRes& res = mDB->mLanguageResources[MetaULong{id}];
        res.mID = id;
        res.mResName = Symbol(resName);
        res.mhAnimation = Handle<Animation>(ResourceAddress("own.anm"));
        res.mhVoiceData = Handle<SoundData>(ResourceAddress("voice.wav"));
        return &res;
    }
    void SetAgentProp(const char* key, const char* anim) {
        AnimOrChore value;
        value.mhAnim = Handle<Animation>(ResourceAddress(anim));
        Handle<PropertySet> props;
        mBob->GetProperties(props);
        ASSERT_NE(props.GetObject(), nullptr);
        props.GetObject()->SetKeyValue(Symbol(key), value, true);
    }
    // The chore "talk" with Bob, his agent resource and the line's resource (one block at
    // 0.7 unless blocks says otherwise).
    Chore* NewChore(int blocks = 1) {
        auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->NewObject());
        mLooseChores.push_back(chore);
        chore->mName = "talk";
        chore->mLength = 4.0f;
        const int32_t bob = chore->AddAgent("Bob");
        chore->GetAgent(bob)->mAABinding.mActorName = "Bob";
        const int32_t own = chore->AddResource(Symbol("Bob"), nullptr, 0);
        chore->GetResource(own)->mbIsAgentResource = true;
        chore->GetResource(own)->mControlAnimation.ClearValues();
        chore->GetAgent(bob)->AddResource(own);
        const int32_t line = chore->AddResource(Symbol("line.lang"), GetMetaClassDescription<LanguageRes>(), 0);
        chore->GetAgent(bob)->AddResource(line);
        ChoreResource* res = chore->GetResource(line);
        res->mBlocks.ClearElements();
        for (int i = 0; i < blocks; ++i) {
            ChoreResource::Block b;
            b.mStartTime = 0.7f + float(i);
            b.mEndTime = b.mStartTime + 1.0f;
            res->mBlocks.PushBack(b);
        }
        return chore;
    }
    static ChoreResource* LineRes(Chore* chore) { return chore->GetResource(1); }
    static ChoreResource* AgentRes(Chore* chore) { return chore->GetResource(0); }
    template <class T> static KeyframedValue<T>* AddControl(ChoreResource* res, const char* name) {
        auto* v = static_cast<KeyframedValue<T>*>(GetMetaClassDescription<KeyframedValue<T>>()->NewObject());
        v->mName = Symbol(name);
        res->mControlAnimation.AddValue(v);
        return v;
    }
    static AnimOrChore Mouth(const char* anim) {
        AnimOrChore m;
        m.mhAnim = Handle<Animation>(ResourceAddress(anim));
        return m;
    }

    // Runs the operation as a chore would; agent null leaves the instance without one.
    int Play(void* record, MetaClassDescription* desc, Chore* chore, Agent* agent, bool withController = true,
             bool withInst = true) {
        mInsts.push_back(std::make_unique<ChoreAgentInst>());
        ChoreAgentInst* inst = mInsts.back().get();
        inst->SetAgent(chore->GetAgent(0), agent);
        mControllers.emplace_back(new PlaybackController());
        AddToChoreContext context;
        context.mpAgentInst = withInst ? inst : nullptr;
        context.mpController = withController ? mControllers.back().get() : nullptr;
        context.mpResource = LineRes(chore);
        context.mDialogInstance = mDialog;
        return Meta::PerformOperation(record, desc, nullptr, MetaOperation_AddToChore, &context);
    }
    int PlayLine(LanguageRes* record, Chore* chore, Agent* agent) {
        return Play(record, GetMetaClassDescription<LanguageRes>(), chore, agent);
    }
    PlaybackController* LastController() { return mControllers.back().get(); }
    std::vector<Subtitle*> SubtitlesOn(PlaybackController* c) {
        std::vector<Subtitle*> out;
        for (Subtitle* s = Subtitle::GetList().GetHead(); s; s = Subtitle::List::Next(s))
            if (s->GetController().get() == c) out.push_back(s);
        return out;
    }

    PropertySet mPrefs;
    // The dialog instance the chore is built for.
    ChoreDialogInstance mDialog;
    Scene* mRoom = nullptr;
    Agent* mBob = nullptr;
    std::unique_ptr<LanguageDB> mDB;
    std::vector<HandleBase> mRecords;
    std::vector<void*> mLooseChores;
    std::vector<std::unique_ptr<ChoreAgentInst>> mInsts;
    std::vector<Ptr<PlaybackController>> mControllers;
    std::vector<std::pair<MetaOperationDescription*, MetaOperationFn>> mSaved;
};

using LinePlaybackStrings = std::vector<std::string>;

TEST_F(LinePlaybackTest, WhatALinePlaysFollowsItsRecordItsChoreAndItsAgent) {
    struct Case {
        const char* what;
        std::function<void(LinePlaybackTest&, LanguageRes*, Chore*)> build;
        LinePlaybackStrings added;
        bool withAgent = true;
    };
    auto noAnim = [](LanguageRes* r) { r->mFlags.Set(LanguageRes::eNoAnim); };
    const Case cases[] = {
        {"own animation, phoneme base, voice", [](LinePlaybackTest&, LanguageRes*, Chore*) {},
         {"own.anm", "base.anm", "voice.wav"}},
        {"no agent: the subtitle only", [](LinePlaybackTest&, LanguageRes*, Chore*) {}, {}, false},
        {"0x2: subtitle and voice",
         [](LinePlaybackTest&, LanguageRes*, Chore* c) { LineRes(c)->mFlags.Set(0x2); }, {"voice.wav"}},
        {"0x400: subtitle and voice",
         [](LinePlaybackTest&, LanguageRes*, Chore* c) { LineRes(c)->mFlags.Set(0x400); }, {"voice.wav"}},
        {"silent: no voice",
         [](LinePlaybackTest&, LanguageRes* r, Chore*) { r->mFlags.Set(LanguageRes::eIsSilent); },
         {"own.anm", "base.anm"}},
        {"no anim: the agent's mumble mouth",
         [&](LinePlaybackTest& t, LanguageRes* r, Chore*) {
             noAnim(r);
             t.SetAgentProp("Mumble Mouth Animation", "mumble.anm");
         },
         {"mumble.anm", "base.anm", "voice.wav"}},
        {"no anim, no mumble: phoneme base still",
         [&](LinePlaybackTest&, LanguageRes* r, Chore*) { noAnim(r); }, {"base.anm", "voice.wav"}},
        {"the agent resource's mumble value: last sample not after the block's start",
         [&](LinePlaybackTest& t, LanguageRes* r, Chore* c) {
             noAnim(r);
             t.SetAgentProp("Mumble Mouth Animation", "mumble.anm");
             auto* v = AddControl<AnimOrChore>(AgentRes(c), "Mumble Mouth Animation");
             v->AddSample(0.0f, Mouth("ctl_a.anm"), eTangentStepped);
             v->AddSample(0.5f, Mouth("ctl_b.anm"), eTangentStepped);
             v->AddSample(1.0f, Mouth("ctl_c.anm"), eTangentStepped);
         },
         {"ctl_b.anm", "base.anm", "voice.wav"}},
        {"a block start before every sample takes the first",
         [&](LinePlaybackTest&, LanguageRes* r, Chore* c) {
             noAnim(r);
             auto* v = AddControl<AnimOrChore>(AgentRes(c), "Mumble Mouth Animation");
             v->AddSample(2.0f, Mouth("ctl_a.anm"), eTangentStepped);
             v->AddSample(3.0f, Mouth("ctl_b.anm"), eTangentStepped);
         },
         {"ctl_a.anm", "base.anm", "voice.wav"}},
        {"a mumble value without samples ends the line",
         [&](LinePlaybackTest&, LanguageRes* r, Chore* c) {
             noAnim(r);
             AddControl<AnimOrChore>(AgentRes(c), "Mumble Mouth Animation");
         },
         {}},
        {"a mumble value with two blocks ends the line",
         [&](LinePlaybackTest&, LanguageRes* r, Chore* c) {
             noAnim(r);
             auto* v = AddControl<AnimOrChore>(AgentRes(c), "Mumble Mouth Animation");
             v->AddSample(0.0f, Mouth("ctl_a.anm"), eTangentStepped);
             ChoreResource::Block b;
             LineRes(c)->mBlocks.PushBack(b);
         },
         {}},
        {"a style idle without a style guide ends the line",
         [&](LinePlaybackTest&, LanguageRes* r, Chore* c) {
             noAnim(r);
             AddControl<String>(AgentRes(c), "Style Idle")->AddSample(0.0f, String("happy"), eTangentStepped);
         },
         {}},
        {"a line with its own animation never asks the agent resource",
         [&](LinePlaybackTest&, LanguageRes*, Chore* c) {
             AddControl<AnimOrChore>(AgentRes(c), "Mumble Mouth Animation");
         },
         {"own.anm", "base.anm", "voice.wav"}},
    };
    uint32_t local = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gLinePlaybackAdded.clear();
        Handle<PropertySet> props;
        mBob->GetProperties(props);
        props.GetObject()->RemoveKey(Symbol("Mumble Mouth Animation"));
        SetAgentProp("Phoneme Base Animation", "base.anm");
        LanguageRes* record = Record(local++, "line.lang");
        Chore* chore = NewChore();
        c.build(*this, record, chore);
        EXPECT_EQ(PlayLine(record, chore, c.withAgent ? mBob : nullptr), eMetaOp_Succeed);
        EXPECT_EQ(gLinePlaybackAdded, c.added);
        EXPECT_EQ(SubtitlesOn(LastController()).size(), 1u);
    }
}

TEST_F(LinePlaybackTest, TheControllerIsAVoiceAndTheSubtitleIsNamedAndTagged) {
    Chore* chore = NewChore();
    LineRes(chore)->mFlags.Set(0x100 | 0x200);
    LanguageRes* record = Record(1, "line.lang");
    mDialog = ChoreDialogInstance::Graph(7);
    ASSERT_EQ(PlayLine(record, chore, mBob), eMetaOp_Succeed);
    PlaybackController* first = LastController();
    EXPECT_EQ(first->GetPriority(), 10000);
    EXPECT_TRUE(first->HasFlags(0x2000));
    DialogInstanceID* tag = first->GetObjData<DialogInstanceID>(Symbol(kDialogInstanceObjName), false);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->mID, 7);
    std::vector<Subtitle*> subs = SubtitlesOn(first);
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0]->mFlags, Subtitle::kBeginsSequence | Subtitle::kEndsSequence);
    EXPECT_EQ(subs[0]->mChoreName, "talk");
    EXPECT_EQ(subs[0]->GetDlgInstanceID(), 7);
    EXPECT_EQ(subs[0]->GetLanguageRes().GetObjectName(), Symbol("line.lang"));

    // Outside dialogs (or in a chore of the older dialog system) there is no tag; one flag
    // only gives one subtitle flag; a second line's subtitle has a name of its own.
    LineRes(chore)->mFlags.Clear(0x100);
    mDialog = ChoreDialogInstance();
    ASSERT_EQ(PlayLine(record, chore, mBob), eMetaOp_Succeed);
    PlaybackController* second = LastController();
    EXPECT_EQ(second->GetObjData<DialogInstanceID>(Symbol(kDialogInstanceObjName), false), nullptr);
    ASSERT_EQ(SubtitlesOn(second).size(), 1u);
    EXPECT_EQ(SubtitlesOn(second)[0]->mFlags, Subtitle::kEndsSequence);
    EXPECT_EQ(SubtitlesOn(second)[0]->GetDlgInstanceID(), -1);
    mDialog = ChoreDialogInstance::Older(9);
    ASSERT_EQ(PlayLine(record, chore, mBob), eMetaOp_Succeed);
    EXPECT_EQ(LastController()->GetObjData<DialogInstanceID>(Symbol(kDialogInstanceObjName), false), nullptr);
    EXPECT_EQ(first->GetObjDataCount(), 2) << "the tag and one subtitle";
    EXPECT_EQ(second->GetObjDataCount(), 1);
    // Each subtitle is attached under a name of its own.
    std::vector<Symbol> names;
    for (PlaybackController* c : {first, second})
        for (const ObjOwner::ObjData* d = c->GetOldestObjData(); d; d = d->mpNewer)
            if (d->mpType == GetMetaClassDescription<Subtitle>()) names.push_back(d->mName);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_NE(names[0], names[1]);
}

TEST_F(LinePlaybackTest, MissingPartsOfTheContextMakeNothing) {
    Chore* chore = NewChore();
    LanguageRes* record = Record(1, "line.lang");
    EXPECT_EQ(Play(record, GetMetaClassDescription<LanguageRes>(), chore, mBob, false, true), eMetaOp_NotApplicable);
    EXPECT_EQ(Play(record, GetMetaClassDescription<LanguageRes>(), chore, mBob, true, false), eMetaOp_NotApplicable);
    EXPECT_EQ(Subtitle::GetList().GetCount(), 0);
    EXPECT_TRUE(gLinePlaybackAdded.empty());
    EXPECT_EQ(LastController()->GetPriority(), 0) << "the controller is left as it was";
}

TEST_F(LinePlaybackTest, AnAliasKeepsTheSubtitleNameAndPlaysTheTarget) {
    SetAgentProp("Phoneme Base Animation", "base.anm");
    LanguageRes* target = Record(2, "target.lang");
    target->mhAnimation = Handle<Animation>(ResourceAddress("target.anm"));
    target->mhVoiceData = Handle<SoundData>(ResourceAddress("target.wav"));
    LanguageRes* line = Record(1, "line.lang");
    line->mIDAlias = target->mID;
    Chore* chore = NewChore();
    ASSERT_EQ(PlayLine(line, chore, mBob), eMetaOp_Succeed);
    EXPECT_EQ(gLinePlaybackAdded, (LinePlaybackStrings{"target.anm", "base.anm", "target.wav"}));
    ASSERT_EQ(SubtitlesOn(LastController()).size(), 1u);
    EXPECT_EQ(SubtitlesOn(LastController())[0]->GetLanguageRes().GetObjectName(), Symbol("line.lang"));

    // Silence comes from the target too; an alias naming nothing leaves the subtitle only.
    gLinePlaybackAdded.clear();
    target->mFlags.Set(LanguageRes::eIsSilent);
    ASSERT_EQ(PlayLine(line, chore, mBob), eMetaOp_Succeed);
    EXPECT_EQ(gLinePlaybackAdded, (LinePlaybackStrings{"target.anm", "base.anm"}));
    gLinePlaybackAdded.clear();
    line->mIDAlias = MakeLanguageResID(0, kLinePlaybackDB, 99);
    ASSERT_EQ(PlayLine(line, chore, mBob), eMetaOp_Succeed);
    EXPECT_TRUE(gLinePlaybackAdded.empty());
    EXPECT_EQ(SubtitlesOn(LastController()).size(), 1u);
}

TEST_F(LinePlaybackTest, AStyleIdlePicksThePaletteClassDefaultGroupsMumbleMouth) {
    // The actor's guide is located ("Bob.style") and already in the cache.
    mGame->Put("Bob.style", std::vector<uint8_t>{0});
    auto* guide = static_cast<StyleGuide*>(Keep("Bob.style", GetMetaClassDescription<StyleGuide>()));
    ActingPaletteClass* happy = guide->AddPaletteClass(true);
    happy->mName = "Happy";
    happy->CreateDefaultGroup()->mMumbleMouth = Mouth("idle_mouth.anm");
    SetAgentProp("Mumble Mouth Animation", "mumble.anm");
    struct Case {
        const char* what;
        std::vector<std::pair<float, const char*>> samples;
        LinePlaybackStrings added;
    };
    const Case cases[] = {
        {"the class in effect at the block's start", {{0.0f, "sad"}, {0.5f, "happy"}, {2.0f, "sad"}},
         {"idle_mouth.anm", "voice.wav"}},
        {"the sample before a later one", {{0.0f, "happy"}, {1.0f, "sad"}}, {"idle_mouth.anm", "voice.wav"}},
        {"an unknown class keeps the agent's mumble", {{0.0f, "sad"}}, {"mumble.anm", "voice.wav"}},
        {"no samples keep the agent's mumble", {}, {"mumble.anm", "voice.wav"}},
    };
    uint32_t local = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gLinePlaybackAdded.clear();
        LanguageRes* record = Record(local++, "line.lang");
        record->mFlags.Set(LanguageRes::eNoAnim);
        Chore* chore = NewChore();
        auto* idle = AddControl<String>(AgentRes(chore), "Style Idle");
        for (auto& [t, name] : c.samples) idle->AddSample(t, String(name), eTangentStepped);
        EXPECT_EQ(PlayLine(record, chore, mBob), eMetaOp_Succeed);
        EXPECT_EQ(gLinePlaybackAdded, c.added);
    }
}

TEST_F(LinePlaybackTest, WithLipSync2TheMouthGoesToTheAgentsLipSync) {
    SetAgentProp("Phoneme Base Animation", "base.anm");
    SetAgentProp("Mumble Mouth Animation", "mumble.anm");
    auto* lips = static_cast<LipSync2*>(MetaLifecycle::New<LipSync2>());
    ASSERT_NE(lips, nullptr);
    lips->SetAgent(mBob);
    mBob->mpNode->AddObjData<LipSync2>(lips, Symbol());
    mPrefs.SetKeyValue(Symbol("Enable LipSync 2.0"), true, true);
    PropertySet::ProcessPendingChanges();
    ASSERT_TRUE(IsLipSync2Enabled());
    LanguageRes* record = Record(1, "line.lang");
    record->mFlags.Set(LanguageRes::eNoAnim);
    ASSERT_EQ(PlayLine(record, NewChore(), mBob), eMetaOp_Succeed);
    EXPECT_EQ(gLinePlaybackAdded, (LinePlaybackStrings{"voice.wav"}));
    EXPECT_EQ(lips->GetLines().size(), 1u);
}

TEST_F(LinePlaybackTest, OlderLinesPlayAnimationAndVoiceUnlessSilent) {
    Chore* chore = NewChore();
    LanguageResource line;
    line.mhAnimation = Handle<Animation>(ResourceAddress("own.anm"));
    line.mhVoiceData = Handle<SoundData>(ResourceAddress("voice.wav"));
    mDialog = ChoreDialogInstance::Older(4);
    ASSERT_EQ(Play(&line, GetMetaClassDescription<LanguageResource>(), chore, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(gLinePlaybackAdded, (LinePlaybackStrings{"own.anm", "voice.wav"})) << "no agent needed";
    EXPECT_EQ(LastController()->GetPriority(), 10000);
    ASSERT_EQ(SubtitlesOn(LastController()).size(), 1u);
    EXPECT_EQ(SubtitlesOn(LastController())[0]->GetDlgInstanceID(), 4);

    // Silent, in a chore of the graph runtime: the subtitle only, untagged (the graph's ids
    // are not the older system's).
    gLinePlaybackAdded.clear();
    line.mFlags.Set(LanguageResource::eIsSilent);
    mDialog = ChoreDialogInstance::Graph(4);
    ASSERT_EQ(Play(&line, GetMetaClassDescription<LanguageResource>(), chore, mBob), eMetaOp_Succeed);
    EXPECT_TRUE(gLinePlaybackAdded.empty());
    ASSERT_EQ(SubtitlesOn(LastController()).size(), 1u);
    EXPECT_EQ(SubtitlesOn(LastController())[0]->GetDlgInstanceID(), -1);
    EXPECT_EQ(LastController()->GetObjData<DialogInstanceID>(Symbol(kDialogInstanceObjName), false), nullptr);
}

TEST_F(LinePlaybackTest, SettingUpALinesResourceAddsTimeAndContributionOnce) {
    Chore* chore = NewChore();
    ChoreResource* res = LineRes(chore);
    res->mControlAnimation.ClearValues();
    LanguageRes* record = Record(1, "line.lang");
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(Meta::PerformOperation(record, GetMetaClassDescription<LanguageRes>(), nullptr,
                                         MetaOperation_SetupChoreResource, res),
                  eMetaOp_Succeed);
    int time = 0, contribution = 0;
    for (int32_t i = 0; i < res->mControlAnimation.GetNumValues(); ++i) {
        const Symbol name = res->mControlAnimation.GetValue(i)->GetName();
        time += name == Symbol("time");
        contribution += name == Symbol("contribution");
    }
    EXPECT_EQ(time, 1);
    EXPECT_EQ(contribution, 1);

    // Loading dependants answers 1, also for an alias that names nothing.
    record->mIDAlias = MakeLanguageResID(0, kLinePlaybackDB, 99);
    EXPECT_EQ(Meta::PerformOperation(record, GetMetaClassDescription<LanguageRes>(), nullptr,
                                     MetaOperation_LoadDependantResources, nullptr),
              eMetaOp_Succeed);
}

TEST_F(LinePlaybackTest, LoadingDependantsLoadsTheAliasTargetsAnimationAndVoice) {
    // Every file is stored and none is loaded yet: only what the target names gets loaded.
    Animation stored;
    for (const char* name : {"near.anm", "far.anm"}) {
        stored.mName = Symbol(name);
        mGame->Put(name, scenetest::StreamBytesOf(&stored, GetMetaClassDescription<Animation>()));
    }
    for (const char* name : {"near.wav", "far.wav"}) mGame->Put(name, std::vector<uint8_t>{0});
    auto loaded = [](const char* name) {
        Ptr<HandleObjectInfo> record = ObjCacheMgr::GetInstance()->FindHandleObjectInfo(ResourceAddress(name));
        return record && record->HasFlags(HandleObjectInfo::Loaded);
    };
    LanguageRes* target = Record(2, "far.lang");
    target->mhAnimation = Handle<Animation>(ResourceAddress("far.anm"));
    target->mhVoiceData = Handle<SoundData>(ResourceAddress("far.wav"));
    LanguageRes* line = Record(1, "near.lang");
    line->mhAnimation = Handle<Animation>(ResourceAddress("near.anm"));
    line->mhVoiceData = Handle<SoundData>(ResourceAddress("near.wav"));
    line->mIDAlias = target->mID;
    for (const char* name : {"near.anm", "near.wav", "far.anm", "far.wav"}) ASSERT_FALSE(loaded(name)) << name;
    EXPECT_EQ(Meta::PerformOperation(line, GetMetaClassDescription<LanguageRes>(), nullptr,
                                     MetaOperation_LoadDependantResources, nullptr),
              eMetaOp_Succeed);
    EXPECT_TRUE(loaded("far.anm"));
    EXPECT_TRUE(loaded("far.wav"));
    EXPECT_FALSE(loaded("near.anm")) << "the alias's own animation is not what plays";
    EXPECT_FALSE(loaded("near.wav"));

    // Without an alias the line's own files load.
    line->mIDAlias = 0;
    EXPECT_EQ(Meta::PerformOperation(line, GetMetaClassDescription<LanguageRes>(), nullptr,
                                     MetaOperation_LoadDependantResources, nullptr),
              eMetaOp_Succeed);
    EXPECT_TRUE(loaded("near.anm"));
    EXPECT_TRUE(loaded("near.wav"));
}

} // namespace
