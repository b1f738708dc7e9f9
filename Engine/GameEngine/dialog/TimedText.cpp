#include "dialog/TimedText.h"

#include <string>

#include "anim/AnimationManager.h"
#include "anim/PlaybackController.h"
#include "audio/Sound.h"
#include "audio/SoundData.h"
#include "chore/ActorAgentMapper.h"
#include "chore/Chore.h"
#include "chore/ChoreResource.h"
#include "dialog/DialogInstance.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogResource.h"
#include "meta/MethodOptimizedImpl.h"
#include "resource/ObjCacheMgr.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "text/DialogInstanceID.h"
#include "text/LanguageResource.h"
#include "text/LanguageResSlots.h"
#include "text/Subtitle.h"
#include "text/TextMarkup.h"

namespace {

using TimedTextLineEndCallback = MethodOptimizedImpl<TimedText, void (*)(PlaybackController*)>;

uint32_t sTimedTextOptions = 0;
// Names the generated chores' records apart.
uint32_t sTimedTextChoreSerial = 0;

// The speaking agent's name: the prefix through the actor-to-agent map, then the dialog
// manager's remap when that names a replacement.
String TimedTextSpeaker(const String& prefix) {
    String agent = ActorAgentMapper::ActorToAgent(prefix);
    const std::map<String, String>& remap = GetDialogManager().mChoreAgentRemap;
    auto it = remap.find(agent);
    if (it != remap.end() && !it->second.empty()) agent = it->second;
    return agent;
}

// The line's text as it shows: bracketed and braced spans gone.
String TimedTextVisible(const LanguageResource& line) {
    String text = line.GetText();
    TextStripBracketed(text);
    return text;
}

bool TimedTextIsActionLine(DialogLine* line) {
    return line && ActorAgentMapper::IsActionActor(line->mLangResProxy.GetPrefix(true));
}

Handle<LanguageResource> TimedTextLineHandle(DialogLine* line) {
    LanguageResource* resource = line ? line->mLangResProxy.GetResource() : nullptr;
    if (!resource) return Handle<LanguageResource>();
    return Handle<LanguageResource>(ResourceAddress(resource->GetResourceName()));
}

} // namespace

void TimedText::UseCreateChores() { sTimedTextOptions |= eUseCreateChores; }
uint32_t TimedText::GetOptions() { return sTimedTextOptions; }
void TimedText::ResetOptions() { sTimedTextOptions = 0; }

TimedText::TimedText(int32_t dialogInstanceID, DialogExchange* exchange) : mDialogInstanceID(dialogInstanceID) {
    if (sTimedTextOptions & eUseCreateChores) StartChore(exchange);
    else StartText(exchange);
}

void TimedText::StartChore(DialogExchange* exchange) {
    Handle<Chore> handle = BuildChore(exchange);
    Chore* chore = handle.GetObject();
    if (!chore) {
        // Nothing would ever end the exchange: the first update reports it done.
        mbStepPending = true;
        return;
    }
    mhGeneratedChore = handle;
    if (HandleObjectInfo* record = handle.GetHandleObjectInfo()) record->SetKeepLoaded(true);

    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetFlags(PlaybackController::eTimedText);
    controller->SetTime(0.0f);
    controller->SetContribution(1.0f);
    controller->GetCompletionCallbacks().Add(new TimedTextLineEndCallback(this, &TimedText::OnLineEnd));
    // The controller owns the chore from here on; the record only names it.
    controller->AddObjData(chore, Symbol(kGeneratedChoreName));
    // The lines' subtitles learn the dialog instance they belong to, as an exchange chore's do.
    chore->CreateInstance(kChorePriority, nullptr, controller.get(), false,
                          ChoreDialogInstance::Older(mDialogInstanceID));
    controller->Play();
    mpChoreController = controller;
}

void TimedText::StartText(DialogExchange* exchange) {
    mpController = new PlaybackController();
    mpController->SetTime(0.0f);
    mpController->SetContribution(1.0f);
    mpController->GetCompletionCallbacks().Add(new TimedTextLineEndCallback(this, &TimedText::OnLineEnd));
    mpSubtitle = new Subtitle();
    mpController->SetObjData(Symbol(kDialogInstanceObjName), DialogInstanceID(mDialogInstanceID));

    const int32_t count = exchange ? exchange->GetNumLines() : 0;
    int32_t skipped = 0;
    for (int32_t i = 0; i < count; ++i) {
        DialogLine* line = exchange->GetLine(i);
        if (TimedTextIsActionLine(line)) {
            ++skipped;
            continue;
        }
        // A line id without a line counts as a line that does not load.
        Handle<LanguageResource> handle = TimedTextLineHandle(line);
        mLines.push_back(handle);
        LanguageResource* resource = handle.GetObject();
        if (!resource || TimedTextVisible(*resource).empty()) continue;
        // A silent or hidden line is never announced: the sequence flags go to lines that are.
        if (Subtitle::FlagsWithhold(resource->mFlags.Test(LanguageResource::eHideSubtitles),
                                    resource->mFlags.Test(LanguageResource::eIsSilent), mpController.get()))
            continue;
        mLastTextLine = i - skipped;
        if (mFirstTextLine == -1) mFirstTextLine = i - skipped;
    }
    mNumLines = static_cast<int32_t>(mLines.size());
    mbStepPending = true;
}

TimedText::~TimedText() {
    if (mpController) {
        mpController->GetCompletionCallbacks().Remove(TimedTextLineEndCallback(this, &TimedText::OnLineEnd));
        mpController = nullptr;
    }
    delete mpSubtitle;
    mpSubtitle = nullptr;
    mLines.clear();
    if (mpChoreController) {
        PlaybackController* controller = mpChoreController.get();
        controller->GetCompletionCallbacks().Remove(TimedTextLineEndCallback(this, &TimedText::OnLineEnd));
        // A chore still playing (the dialog UI reset) ends with its text, while its record
        // still names it for the instance's end.
        if (!controller->HasFlags(PlaybackController::eCompleted)) controller->Kill();
        // The controller keeps the chore as long as it lives; the record lets go of it
        // without deleting it and leaves the cache.
        if (Chore* chore = controller->GetObjData<Chore>(Symbol(kGeneratedChoreName), false)) chore->mpHandle = nullptr;
        if (HandleObjectInfo* record = mhGeneratedChore.GetHandleObjectInfo()) {
            record->SetKeepLoaded(false);
            record->ForgetObject();
            if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance()) cache->ReleaseHandleObjectInfo(record);
        }
        mpChoreController = nullptr;
    }
    mhGeneratedChore.Clear();
}

void TimedText::OnLineEnd(PlaybackController*) { mbStepPending = true; }

void TimedText::Update() {
    if (!mbStepPending) return;
    // The exchange's end runs scripts that may clear the timed texts, this one included.
    DialogManager::BusyScope busy;
    if (!mpController) {
        EndExchange();
        return;
    }
    ShowNextLine();
}

void TimedText::EndExchange() {
    if (DialogInstance* instance = GetDialogManager().FindInstance(mDialogInstanceID)) instance->Interrupt();
    mbFinished = true;
    mbStepPending = false;
}

void TimedText::ShowNextLine() {
    delete mpSubtitle;
    mpSubtitle = new Subtitle();
    mpController->Stop();
    mpController->SetTime(0.0f);

    const int32_t index = mNumLines - static_cast<int32_t>(mLines.size());
    if (mFirstTextLine != -1 && index == mFirstTextLine) mpSubtitle->mFlags |= Subtitle::kBeginsSequence;
    if (mLastTextLine != -1 && index == mLastTextLine) mpSubtitle->mFlags |= Subtitle::kEndsSequence;

    Handle<LanguageResource> handle;
    LanguageResource* line = nullptr;
    while (!line && !mLines.empty()) {
        handle = mLines.front();
        mLines.pop_front();
        line = handle.IsEmpty() ? nullptr : handle.GetObject();
    }
    if (!line) {
        EndExchange();
        return;
    }

    float seconds = LanguageTimedTextLength(float(TimedTextVisible(*line).size()));
    Handle<SoundData> voice = line->GetVoiceData();
    if (SoundData* sound = voice.IsEmpty() ? nullptr : voice.GetObject()) {
        seconds = sound->GetLength(true);
        SoundPlayParams params;
        params.mContribution = 1.0f;
        params.mControllerFlags = PlaybackController::eVoice;
        params.mbPlay = false;
        params.mpController = mpController;
        Sound::Play(voice, params);
    }
    mpController->SetLength(seconds);
    mpSubtitle->Display(mpController, handle);
    mpController->Play();
    ApplyLineAnimation(line, mpController.get());
    mbStepPending = false;
}

void TimedText::Finish() {
    if (mpSubtitle && mpSubtitle->GetController()) mpSubtitle->RequestAdvance();
    if (mpChoreController) mpChoreController->Complete();
    mLines.clear();
}

Handle<Chore> TimedText::BuildChore(DialogExchange* exchange) {
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    if (!exchange || !cache) return Handle<Chore>();
    auto* chore = static_cast<Chore*>(::GetMetaClassDescription<Chore>()->NewObject());
    if (!chore) return Handle<Chore>();
    chore->SetLength(100.0f);
    float start = 0.0f;
    for (int32_t i = 0; i < exchange->GetNumLines(); ++i) {
        DialogLine* line = exchange->GetLine(i);
        if (!line || TimedTextIsActionLine(line)) continue;
        LanguageResource* resource = line->mLangResProxy.GetResource();
        if (!resource) continue;
        // Every speaker stands for the chore itself too, so its lines show also when no
        // agent of that name is in the scene.
        String agentName = TimedTextSpeaker(resource->GetPrefix());
        if (agentName.empty()) agentName = resource->GetPrefix();
        const int32_t agentIndex = chore->AddAgent(agentName);
        const int32_t index = chore->AddResource(resource->GetResourceName(),
                                                 ::GetMetaClassDescription<LanguageResource>(), 0);
        if (agentIndex < 0 || index < 0) continue;
        ChoreAgent* agent = chore->GetAgent(agentIndex);
        agent->mFlags.Set(ChoreAgent::eChoreAgent);
        agent->mAABinding.mActorName = resource->GetPrefix();
        agent->AddResource(index);
        ChoreResource* res = chore->GetResource(index);
        const float length = resource->GetLength();
        res->mResLength = length;
        res->mBlocks.ClearElements();
        ChoreResource::Block block;
        block.mStartTime = start;
        block.mEndTime = start + length;
        res->mBlocks.PushBack(block);
        start = block.mEndTime;
    }
    chore->SetLength(-1.0f);

    const std::string name = "TimedText" + std::to_string(++sTimedTextChoreSerial) + ".chore";
    chore->mName = name.c_str();
    Ptr<HandleObjectInfo> record = cache->CreateHandleObjectInfo(ResourceAddress(Symbol(std::string_view(name)), kAddressCache),
                                                                 chore, ::GetMetaClassDescription<Chore>());
    if (!record || record.get() == cache->GetEmptyRecord()) {
        ::GetMetaClassDescription<Chore>()->DeleteObject(chore);
        return Handle<Chore>();
    }
    return Handle<Chore>(record.get());
}

bool ApplyLineAnimation(LanguageResource* line, PlaybackController* controller) {
    if (!line || !controller) return false;
    const String name = TimedTextSpeaker(line->GetPrefix());
    Agent* agent = name.empty() ? nullptr : Agent::FindByName(Symbol(name));
    if (!agent || !agent->mpNode) return false;
    AnimationManager* manager = agent->mpNode->GetObjData<AnimationManager>(Symbol(), false);
    if (!manager) return false;
    Handle<Animation> handle = line->GetAnimation();
    // A line's default "<id>.anm" is often absent: not reported as a failed load.
    Animation* animation = handle.IsEmpty() ? nullptr : handle.GetObjectIfPresent();
    if (!animation) return false;
    manager->mpAgent = agent;
    manager->ApplyAnimation(controller, animation, AnimationManager::kAllTargets);
    return true;
}
