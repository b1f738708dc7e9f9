#include "text/Subtitle.h"

#include <climits>
#include <utility>

#include "core/EngineHeap.h"
#include "anim/ControllerSet.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MethodOptimizedImpl.h"
#include "scene/Agent.h"
#include "scene/ScriptAgentCalls.h"
#include "text/DialogInstanceID.h"
#include "text/DialogSeam.h"
#include "text/LanguageDB.h"
#include "text/LocalizeInfo.h"
#include "text/RenderObject_Text.h"
#include "text/TextMarkup.h"

namespace {

using SubtitleCompletionCallback = MethodOptimizedImpl<Subtitle, void (*)(PlaybackController*)>;

int32_t sSubtitleNextID = 1;

std::set<String>& SubtitleActiveSequences() {
    static std::set<String> set;
    return set;
}

// The position of each running DetachAll (nested ones too): the subtitle it visits next.
// A subtitle that dies moves any position that points at it to its successor.
struct SubtitleWalkCursor {
    Subtitle* next;
    SubtitleWalkCursor* outer;
};
SubtitleWalkCursor* sSubtitleWalks = nullptr;

void SubtitleCall(CallbackList& list, int32_t id) {
    if (list.Count() == 0) return;
    int32_t value = id;
    list.CallAll(&value, GetMetaClassDescription<int32_t>());
}

} // namespace

// Held by every step that calls callbacks: the destructor marks the guards of its subtitle,
// so the step returns without touching the freed object.
struct Subtitle::LifeGuard {
    explicit LifeGuard(Subtitle* s) : mpSubtitle(s), mpOuter(sGuards) { sGuards = this; }
    ~LifeGuard() { sGuards = mpOuter; }
    LifeGuard(const LifeGuard&) = delete;
    LifeGuard& operator=(const LifeGuard&) = delete;

    bool IsDead() const { return mbDead; }
    static void MarkDead(Subtitle* s) {
        for (LifeGuard* g = sGuards; g; g = g->mpOuter)
            if (g->mpSubtitle == s) g->mbDead = true;
    }

    Subtitle* mpSubtitle;
    LifeGuard* mpOuter;
    bool mbDead = false;
    static inline LifeGuard* sGuards = nullptr;
};

void* Subtitle::operator new(size_t size) noexcept { return EngineHeap::Alloc(size, alignof(Subtitle)); }

void Subtitle::operator delete(void* block) noexcept { EngineHeap::Free(block); }

Subtitle::Subtitle() {
    // The records start empty: a default HandleLock holds no record.
    miID = AllocateID();
    GetList().PushBack(this);
}

Subtitle::~Subtitle() {
    Detach();
    // A callback of the detach may have bound the dying subtitle again.
    DropLinksQuietly();
    LifeGuard::MarkDead(this);
    for (SubtitleWalkCursor* w = sSubtitleWalks; w; w = w->outer)
        if (w->next == this) w->next = List::Next(this);
    GetList().Remove(this);
    mChoreName.clear();
    mhLanguageRes.Clear();
    mhLanguageResource.Clear();
}

void Subtitle::Display(const Ptr<PlaybackController>& controller, const Handle<LanguageRes>& record) {
    if (!DisplayCommon(controller)) return;
    mhLanguageRes = record;
    mhLanguageResource.Clear();
}

void Subtitle::Display(const Ptr<PlaybackController>& controller, const Handle<LanguageResource>& record) {
    if (!DisplayCommon(controller)) return;
    mhLanguageResource = record;
    mhLanguageRes.Clear();
}

bool Subtitle::DisplayCommon(const Ptr<PlaybackController>& controller) {
    LifeGuard life(this);
    // Held across the detach: its callbacks may let go of the caller's controller.
    Ptr<PlaybackController> next = controller;
    if (mpController) {
        Detach();
        if (life.IsDead()) return false;
    }
    ++mAttachSerial;
    mpController = next;
    miDlgInstanceID = -1;
    if (!next) return true;
    next->GetCompletionCallbacks().Add(new SubtitleCompletionCallback(this, &Subtitle::OnControllerComplete));
    if (const DialogInstanceID* instance = next->GetObjData<DialogInstanceID>(Symbol(kDialogInstanceObjName), false))
        miDlgInstanceID = instance->mID;
    return true;
}

void Subtitle::OnControllerComplete(PlaybackController*) { Detach(); }

void Subtitle::Detach() {
    LifeGuard life(this);
    ++mAttachSerial;
    BindDisplayAgent(nullptr);
    // Judged with the controller still in place: the update decided with it too.
    const bool judge = mfLastContribution > 0.0f || (mFlags & kEndsSequence);
    const bool suppressed = judge && IsSuppressed();
    const bool withdraw = mfLastContribution > 0.0f && HasVisibleText() && !suppressed;
    if (mpController) {
        Ptr<PlaybackController> old = std::move(mpController);
        mpController = nullptr;
        old->GetCompletionCallbacks().Remove(SubtitleCompletionCallback(this, &Subtitle::OnControllerComplete));
    }
    // Cleared first, so a detach reached from the callbacks withdraws nothing twice.
    mfLastContribution = 0.0f;
    if (withdraw) {
        SubtitleCall(GetDestroyCallbacks(), miID);
        if (life.IsDead()) return;
    }
    if ((mFlags & kEndsSequence) && SubtitleActiveSequences().count(mChoreName)) EndSequence(suppressed);
}

void Subtitle::DropLinksQuietly() {
    if (Agent* agent = mpDisplayAgent.Get())
        if (RenderObject_Text* text = TextObjectOf(agent)) text->SetPlaybackController(nullptr);
    mpDisplayAgent = nullptr;
    if (mpController) {
        Ptr<PlaybackController> old = std::move(mpController);
        mpController = nullptr;
        old->GetCompletionCallbacks().Remove(SubtitleCompletionCallback(this, &Subtitle::OnControllerComplete));
    }
}

RenderObject_Text* Subtitle::TextObjectOf(Agent* agent) {
    return ScriptAgentObject<RenderObject_Text>(Ptr<Agent>(agent));
}

Agent* Subtitle::GetDisplayAgent() const { return mpDisplayAgent.Get(); }

void Subtitle::BindDisplayAgent(Agent* agent) {
    Agent* old = mpDisplayAgent.Get();
    if (agent == old) return;
    if (old)
        if (RenderObject_Text* text = TextObjectOf(old)) text->SetPlaybackController(nullptr);
    mpDisplayAgent = agent;
    if (!agent) return;
    if (mpController && !mpController->GetScene()) mpController->SetScene(agent->mpScene);
    if (RenderObject_Text* text = TextObjectOf(agent)) text->SetPlaybackController(mpController.get());
}

bool Subtitle::FlagsWithhold(bool hidden, bool silent, PlaybackController* controller) {
    return hidden || (silent && !(controller && controller->GetRoot()->HasFlags(kGeneratedChoreFlag)));
}

bool Subtitle::IsSuppressed() {
    // An older record first; a newer one only when there is no older one that loads.
    const LanguageResource* older = mhLanguageResource.GetObject();
    const LanguageRes* newer = older ? nullptr : mhLanguageRes.GetObject();
    if (!older && !newer) return false;
    const bool hidden = older ? older->mFlags.Test(LanguageResource::eHideSubtitles)
                              : newer->mFlags.Test(LanguageRes::eHideSubtitles);
    const bool silent =
            older ? older->mFlags.Test(LanguageResource::eIsSilent) : newer->mFlags.Test(LanguageRes::eIsSilent);
    bool s = FlagsWithhold(hidden, silent, mpController.get());
    if (!s && older) {
        LanguageDialogSeam& seam = GetLanguageDialogSeam();
        if (seam.HasOldInstance(miDlgInstanceID)) s = !seam.IsOldInstanceCreated(miDlgInstanceID);
    }
    return s;
}

bool Subtitle::HasVisibleText() {
    String prefix, text;
    if (!ReadLine(prefix, text)) return false;
    TextStripBracketed(text);
    return !text.empty();
}

bool Subtitle::ReadLine(String& prefix, String& text) {
    if (const LanguageResource* older = mhLanguageResource.GetObject()) {
        prefix = older->GetPrefix();
        text = older->GetText();
        return true;
    }
    const LanguageRes* newer = mhLanguageRes.GetObject();
    if (!newer) return false;
    // An alias line speaks its target's words.
    LanguageDB* db = nullptr;
    const LanguageRes* found = LanguageDB::FindLanguageResByID(newer->mID, &db, true);
    if (!found || !db) return false;
    const LocalizeInfo& wanted = db->GetCurrentLocalizeInfo();
    prefix = found->GetPrefix(wanted, false);
    text = found->GetText(wanted, false);
    return true;
}

float Subtitle::ReadContribution() const { return mpController ? mpController->GetListenerContribution() : 0.0f; }

void Subtitle::BeginSequence() {
    const bool s = IsSuppressed();
    std::set<String>& active = SubtitleActiveSequences();
    const bool call = GetBeginSequenceCallbacks().Count() > 0 && !s && active.empty();
    if (!s) active.insert(mChoreName);
    if (call) SubtitleCall(GetBeginSequenceCallbacks(), miID);
}

void Subtitle::EndSequence(bool suppressed) {
    std::set<String>& active = SubtitleActiveSequences();
    if (suppressed) return;
    auto it = active.find(mChoreName);
    if (it == active.end()) return;
    active.erase(it);
    if (active.empty()) SubtitleCall(GetEndSequenceCallbacks(), miID);
}

void Subtitle::Update() {
    LifeGuard life(this);
    if (mpController) {
        const uint32_t serial = mAttachSerial;
        const float c = ReadContribution();
        const float p = mfLastContribution;
        if (p <= 0.0f && c > 0.0f) {
            if (mFlags & kBeginsSequence) {
                BeginSequence();
                if (life.IsDead() || serial != mAttachSerial) return;
            }
            // Set before the create callbacks: a detach from inside them withdraws the line.
            mfLastContribution = c;
            if (HasVisibleText() && !IsSuppressed()) {
                SubtitleCall(GetCreateCallbacks(), miID);
                if (life.IsDead() || serial != mAttachSerial) return;
            }
        } else if (p > 0.0f && c <= 0.0f) {
            const bool announced = HasVisibleText() && !IsSuppressed();
            mfLastContribution = c;
            if (announced) {
                SubtitleCall(GetDestroyCallbacks(), miID);
                if (life.IsDead() || serial != mAttachSerial) return;
            }
            if (mFlags & kEndsSequence) {
                EndSequence(IsSuppressed());
                if (life.IsDead() || serial != mAttachSerial) return;
            }
        } else {
            mfLastContribution = c;
        }
    }
    if (mbAdvanceRequested && mpController) {
        PlaybackController& own = *mpController;
        Ptr<PlaybackController> root = own.GetRoot();
        root->SetTime(own.GetLength() - own.GetEffectiveTime() + root->GetTime());
        root->SetFlags(kRootTimeMovedFlag);
        own.SetFlags(kLineTimeMovedFlag);
        mbAdvanceRequested = false;
    }
}

// ---- global

Subtitle::List& Subtitle::GetList() {
    static List list;
    return list;
}

Subtitle* Subtitle::FindByID(int32_t id) {
    for (Subtitle* s = GetList().GetHead(); s; s = List::Next(s))
        if (s->miID == id) return s;
    return nullptr;
}

Subtitle* Subtitle::FindActiveByDlgInstanceID(int32_t id) {
    for (Subtitle* s = GetList().GetHead(); s; s = List::Next(s))
        if (s->miDlgInstanceID == id && s->mpController && s->ReadContribution() > 0.0f) return s;
    return nullptr;
}

void Subtitle::AdvanceActive() {
    Subtitle* best = nullptr;
    float bestLeft = 0.0f;
    for (Subtitle* s = GetList().GetHead(); s; s = List::Next(s)) {
        if (!s->mpController || !(s->ReadContribution() > 0.0f)) continue;
        const float left = s->mpController->GetLength() - s->mpController->GetEffectiveTime();
        if (!best || left < bestLeft) {
            best = s;
            bestLeft = left;
        }
    }
    if (best) best->RequestAdvance();
}

void Subtitle::DetachAll() {
    SubtitleWalkCursor walk{GetList().GetHead(), sSubtitleWalks};
    sSubtitleWalks = &walk;
    while (Subtitle* s = walk.next) {
        walk.next = List::Next(s);
        s->Detach();
    }
    sSubtitleWalks = walk.outer;
}

void Subtitle::ClearActiveSequences() { SubtitleActiveSequences().clear(); }

void Subtitle::ReleaseForScriptShutdown() {
    DetachAll();
    GetCreateCallbacks().DeleteAll();
    GetDestroyCallbacks().DeleteAll();
    GetBeginSequenceCallbacks().DeleteAll();
    GetEndSequenceCallbacks().DeleteAll();
}

CallbackList& Subtitle::GetCreateCallbacks() {
    static CallbackList list;
    return list;
}

CallbackList& Subtitle::GetDestroyCallbacks() {
    static CallbackList list;
    return list;
}

CallbackList& Subtitle::GetBeginSequenceCallbacks() {
    static CallbackList list;
    return list;
}

CallbackList& Subtitle::GetEndSequenceCallbacks() {
    static CallbackList list;
    return list;
}

const std::set<String>& Subtitle::GetActiveSequences() { return SubtitleActiveSequences(); }

int32_t Subtitle::AllocateID() {
    int32_t i = sSubtitleNextID;
    while (FindByID(i)) i = (i == INT_MAX) ? 1 : i + 1;
    sSubtitleNextID = (i == INT_MAX) ? 1 : i + 1;
    return i;
}

int32_t Subtitle::GetIDCounter() { return sSubtitleNextID; }

void Subtitle::SetIDCounter(int32_t next) { sSubtitleNextID = next < 1 ? 1 : next; }

void Subtitle::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Subtitle, mpController, 0);
    GE_META_MEMBER(d, Subtitle, mhLanguageResource, 0);
    GE_META_MEMBER(d, Subtitle, mhLanguageRes, 0);
}
