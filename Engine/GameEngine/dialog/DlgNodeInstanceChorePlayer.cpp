// The node instances that play a chore for the dialog: the chore node and the exchange.
#include <climits>

#include "anim/KeyframedValue.h"
#include "chore/Chore.h"
#include "dialog/DlgManager.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgNodeInstance.h"
#include "dialog/DlgNodeKinds.h"
#include "resource/HandleObjectInfo.h"

// ---- chore player

DlgNodeInstanceChorePlayer::DlgNodeInstanceChorePlayer(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg,
                                                       DlgNode* node)
    : DlgNodeInstance(context, dlg, node) {}

DlgNodeInstanceChorePlayer::~DlgNodeInstanceChorePlayer() { mpController = nullptr; }

void DlgNodeInstanceChorePlayer::Pause() {
    if (mpController) mpController->Pause();
}

void DlgNodeInstanceChorePlayer::Resume() {
    if (mpController && mpController->HasFlags(PlaybackController::ePaused)) mpController->Play();
}

void DlgNodeInstanceChorePlayer::OnStop() {
    if (!mpController) return;
    if (!mpController->HasFlags(PlaybackController::eCompleted)) {
        mpController->Stop();
        mpController->Kill();
    }
    mpController = nullptr;
}

PlaybackController* DlgNodeInstanceChorePlayer::TakeController() {
    Ptr<PlaybackController> controller(new PlaybackController());
    if (!controller) return nullptr;
    mpController = controller;
    return mpController.get();
}

void DlgNodeInstanceChorePlayer::CreateChoreInstance(Chore& chore, int32_t priority, const Map<String, String>* remap) {
    // With the graph runtime off there is no manager, and its lines go untagged.
    const ChoreDialogInstance dialog =
        DlgManager::GetInstance() ? ChoreDialogInstance::Graph(GetUniqueID()) : ChoreDialogInstance();
    chore.CreateInstance(priority, remap, mpController.get(), false, dialog);
}

void DlgNodeInstanceChorePlayer::ReadCrossfade() {
    Chore* chore = GetChore().GetObject();
    if (!chore) return;
    const Symbol track(kCrossfadeTrack);
    for (int32_t i = 0; i < chore->GetNumAgents(); ++i) {
        ChoreAgent* agent = chore->GetAgent(i);
        if (!agent || !agent->mAgentName.EndsWith(kSceneSuffix)) continue;
        // An agent's own resources are the ones named after it.
        DCArray<int32_t> indices;
        if (!chore->FindResourcesByName(Symbol(agent->mAgentName), indices)) continue;
        const KeyframedValue<bool>* keys = chore->GetResource(indices[0])->GetControlKeyframedValue<bool>(track);
        if (!keys) continue;
        for (const auto& sample : keys->mSamples) mCrossfadeTime = sample.mTime;
    }
}

void DlgNodeInstanceChorePlayer::CheckCrossfade() {
    PlaybackController* controller = mpController.get();
    if (!controller || !(mCrossfadeTime > 0.0f) || controller->GetTime() < mCrossfadeTime) return;
    mCrossfadeTime = 0.0f;
    mState = eFinished;
    // The next node's chores mix under this one until it has faded.
    controller->SetPriority(controller->GetPriority() + 1);
    controller->FadeOut(controller->GetLength() - controller->GetTime(), PlaybackController::eFadeLinear);
}

int32_t DlgNodeInstanceChorePlayer::PlayingStep() {
    CheckCrossfade();
    if (mpController && mpController->HasFlags(PlaybackController::eCompleted)) {
        OnStop();
        mState = eFinished;
    }
    if (!mpController && mState == eRunning) mState = eFinished;
    return mState;
}

// ---- chore node

void DlgNodeInstanceChore::Accept(const Ptr<DlgContextVisitor>& visitor) {
    if (visitor) visitor->VisitChore(Ptr<DlgNodeInstanceChore>(this));
}

Handle<Chore> DlgNodeInstanceChore::GetChore() {
    auto* node = dynamic_cast<DlgNodeChore*>(GetNode());
    return node ? node->mChore : Handle<Chore>();
}

int32_t DlgNodeInstanceChore::Update() {
    if (int32_t early = BeginStep()) return early;
    if (FinishEvaluationStep()) return mState;
    if (mState == eRunning) return PlayingStep();
    if (mState != eNotStarted) return mState;
    DlgNode* node = GetNode();
    CountNodeVisit(node->mDlgObjID);
    // Nothing playable passes through in the same cycle.
    mState = eFinished;
    auto* choreNode = dynamic_cast<DlgNodeChore*>(node);
    Handle<Chore> handle = GetChore();
    Chore* chore = handle.GetObject();
    if (!choreNode || !chore) return mState;
    const float fadeIn = chore->mFlags.Test(Chore::eBackgroundFade) ? Chore::GetBackgroundFadeTime() : 0.0f;
    PlaybackController* controller = TakeController();
    if (!controller) return mState;
    CreateChoreInstance(*chore, choreNode->mPriority, nullptr);
    if (choreNode->mLooping) controller->SetFlags(PlaybackController::eLooping);
    else controller->ClearFlags(PlaybackController::eLooping);
    if (fadeIn > 0.0f) controller->FadeIn(fadeIn, PlaybackController::eFadeLinear);
    else controller->Play();
    ReadCrossfade();
    mState = eRunning;
    return mState;
}

// ---- exchange node

namespace {

// The stored priority is a float; out-of-range and non-numbers are kept in range.
int32_t DlgExchangePriority(float priority) {
    if (!(priority == priority)) return 0;
    if (priority >= float(INT_MAX)) return INT_MAX;
    if (priority <= float(INT_MIN)) return INT_MIN;
    return int32_t(priority);
}

// A generated chore that no controller took: its record let go, the chore freed.
void DlgFreeGeneratedChore(Handle<Chore>& handle) {
    Chore* chore = handle.GetObject();
    HandleObjectInfo* record = handle.GetHandleObjectInfo();
    handle.Clear();
    if (!chore) return;
    chore->mhSelf.Clear();
    if (record) record->SetObject(nullptr);
    ::GetMetaClassDescription<Chore>()->DeleteObject(chore);
}

} // namespace

void DlgNodeInstanceExchange::Accept(const Ptr<DlgContextVisitor>& visitor) {
    if (visitor) visitor->VisitExchange(Ptr<DlgNodeInstanceExchange>(this));
}

Handle<Chore> DlgNodeInstanceExchange::GetChore() {
    auto* node = dynamic_cast<DlgNodeExchange*>(GetNode());
    return node ? node->mhChore : Handle<Chore>();
}

Handle<Chore> DlgNodeInstanceExchange::BuildGeneratedChore() {
    auto* node = dynamic_cast<DlgNodeExchange*>(GetNode());
    if (!node) return Handle<Chore>();
    DCArray<int32_t> lines;
    if (node->CollectEntryIDs(DlgNodeExchange::Entry::eLine, lines) == 0) return Handle<Chore>();
    MetaClassDescription* desc = ::GetMetaClassDescription<Chore>();
    auto* chore = static_cast<Chore*>(desc->NewObject());
    if (!chore) return Handle<Chore>();
    chore->SetLength(100.0f);
    chore->SetLength(-1.0f);
    HandleObjectInfo* record = HandleObjectInfo::Create(ResourceAddress(), desc, chore);
    if (!record) {
        desc->DeleteObject(chore);
        return Handle<Chore>();
    }
    chore->mpHandle = record;
    Handle<Chore> handle(record);
    chore->mhSelf = handle;
    return handle;
}

int32_t DlgNodeInstanceExchange::Update() {
    if (int32_t early = BeginStep()) return early;
    if (FinishEvaluationStep()) return mState;
    if (mState == eRunning) return PlayingStep();
    if (mState != eNotStarted) return mState;
    CountNodeVisit(GetNode()->mDlgObjID);
    mState = eFinished;
    auto* node = dynamic_cast<DlgNodeExchange*>(GetNode());
    if (!node) return mState;
    Handle<Chore> stored = node->mhChore;
    if (Chore* chore = stored.GetObject()) {
        if (TakeController())
            CreateChoreInstance(*chore, DlgExchangePriority(node->mPriority), &GetExchangeChoreAgentRemap());
    } else {
        // A missing or unloadable chore: the lines play on an empty one made here.
        Handle<Chore> generated = BuildGeneratedChore();
        if (Chore* chore = generated.GetObject()) {
            if (PlaybackController* controller = TakeController()) {
                controller->SetFlags(PlaybackController::eTimedText);
                // The controller owns it from now on.
                controller->AddObjData(chore, Symbol(kGeneratedChoreName));
                CreateChoreInstance(*chore, kGeneratedPriority, nullptr);
            } else {
                DlgFreeGeneratedChore(generated);
            }
        }
    }
    if (!mpController) return mState;
    mpController->ClearFlags(PlaybackController::eLooping);
    mpController->Play();
    ReadCrossfade();
    mState = eRunning;
    return mState;
}

void DlgNodeInstanceExchange::OnStop() {
    PlaybackController* controller = mpController.get();
    if (!controller) return;
    if (!controller->HasFlags(PlaybackController::eCompleted)) {
        controller->SetFlags(PlaybackController::eTimeJumped);
        controller->Stop();
        controller->Kill();
    }
    if (Chore* generated = controller->GetObjData<Chore>(Symbol(kGeneratedChoreName), false)) generated->mhSelf.Clear();
    mpController = nullptr;
}
