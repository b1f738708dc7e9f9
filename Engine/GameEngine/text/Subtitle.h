#pragma once
// Subtitle: the link between one spoken line that plays and the scripts that show it. Line
// playback makes one, hands it the line's controller and record (Display) and attaches it
// to that controller, which owns it from then on.
//
// Every frame (Periodic::Update) it compares the controller's contribution with the one it
// saw last: rising above 0 runs the begin-sequence step (bit kBeginsSequence), then the
// create callbacks; falling to 0 or below runs the destroy callbacks, then the end-sequence
// step (bit kEndsSequence). Create and destroy need visible text and a line that is not
// suppressed. Each callback gets the subtitle's id as one int. A skip request waits for
// the next update, which moves the controller chain's root past the line.
//
// The contribution watched is the one the controller announces to its value listeners:
// the effective contribution while its tree is active, 0 otherwise, so a line counts as
// audible only while it plays.
//
// Callbacks may do anything scripts can: kill and collect controllers (which deletes
// subtitles, this one included), remove scenes, delete agents, display or detach other
// subtitles. No step touches a subtitle that died meanwhile, and the list walks step past
// subtitles deleted under them. The display agent is held weakly (agents belong to their
// scene). Suppression is judged while the line still has its controller, so a detach
// withdraws exactly what the update announced.
//
// All subtitles are in one global list in creation order. Description "Subtitle" (members
// mpController, mhLanguageResource, mhLanguageRes). Records come from the engine heap, so
// a controller's object list deletes them through the description. Main thread only.
#include <cstdint>
#include <set>

#include "anim/PlaybackController.h"
#include "core/CallbackList.h"
#include "core/IntrusiveList.h"
#include "core/Periodic.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/WeakPtr.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "text/LanguageRes.h"
#include "text/LanguageResource.h"

class Agent;
class RenderObject_Text;

class Subtitle : public Periodic, public ListNode<Subtitle, 0> {
public:
    using List = IntrusiveList<Subtitle, 0>;

    // mFlags.
    static constexpr uint32_t kBeginsSequence = 0x1;
    static constexpr uint32_t kEndsSequence = 0x2;
    // Controller flags: the chain's root of a generated chore (timed text, dialog
    // exchanges), under which silent lines are still announced; and the two flags an
    // advance sets on the root and on the line's own controller.
    static constexpr uint32_t kGeneratedChoreFlag = PlaybackController::eTimedText;
    static constexpr uint32_t kRootTimeMovedFlag = PlaybackController::eTimeJumped;
    static constexpr uint32_t kLineTimeMovedFlag = PlaybackController::eSubtitleTimeMoved;

    // A new id (AllocateID), no controller, no records, dialog instance -1; linked at the
    // head of the Periodic list and the tail of the subtitle list.
    Subtitle();
    Subtitle(const Subtitle&) = delete;
    Subtitle& operator=(const Subtitle&) = delete;
    // Detaches (callbacks included), leaves the list and drops the records.
    ~Subtitle() override;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    // DisplayCommon, then the record (locked); the other record handle is emptied.
    void Display(const Ptr<PlaybackController>& controller, const Handle<LanguageRes>& record);
    void Display(const Ptr<PlaybackController>& controller, const Handle<LanguageResource>& record);
    // Detaches a subtitle that has a controller, takes controller with a completion
    // callback that detaches, and reads the dialog instance id from the controller's
    // "dialog_instance" record (-1 without). Null only detaches. False when the subtitle
    // died in the detach's callbacks (nothing else is done then).
    bool DisplayCommon(const Ptr<PlaybackController>& controller);
    // Unbinds the display agent, drops the controller and its completion callback; an
    // audible line runs its destroy callbacks, a line ending a sequence the end step.
    void Detach();
    // Sets the request; the next update with a controller consumes it.
    void RequestAdvance() { mbAdvanceRequested = true; }
    // Binds agent's text object to the line (see the .cpp); null unbinds.
    void BindDisplayAgent(Agent* agent);

    Ptr<PlaybackController> GetController() const { return mpController; }
    Handle<LanguageResource> GetLanguageResource() const { return mhLanguageResource; }
    Handle<LanguageRes> GetLanguageRes() const { return mhLanguageRes; }
    // Null when none is bound or it went away.
    Agent* GetDisplayAgent() const;
    int32_t GetID() const { return miID; }
    int32_t GetDlgInstanceID() const { return miDlgInstanceID; }
    bool IsAdvanceRequested() const { return mbAdvanceRequested; }

    // "Hide Subtitles", or "Is Silent" outside a generated chore, or (older records) a
    // dialog instance that exists and is not created. False without a record that loads.
    bool IsSuppressed();
    // The record flags' part of that: hidden, or silent unless controller's chain is a
    // generated chore's (null: no controller).
    static bool FlagsWithhold(bool hidden, bool silent, PlaybackController* controller);
    // Whether the line's text (ReadLine) has something left once bracketed and braced spans
    // are stripped.
    bool HasVisibleText();
    // The line's prefix and text as it shows them: the older record's; else the newer
    // record looked up again by its id, its alias followed, for its database's current
    // selector (best match). False, leaving both alone, when neither yields a record.
    bool ReadLine(String& prefix, String& text);

    void Update() override;

    // ---- global
    static List& GetList();
    static Subtitle* FindByID(int32_t id);
    // The first in list order with that dialog instance whose controller contributes.
    static Subtitle* FindActiveByDlgInstanceID(int32_t id);
    // Requests the advance of the audible line with the least time left (the older on a
    // tie); nothing when no line is audible.
    static void AdvanceActive();
    // Detaches every subtitle in list order.
    static void DetachAll();
    // Empties the active-sequence set without calling anything.
    static void ClearActiveSequences();
    // The script state's shutdown: DetachAll, then every callback of the four lists goes.
    static void ReleaseForScriptShutdown();

    static CallbackList& GetCreateCallbacks();
    static CallbackList& GetDestroyCallbacks();
    static CallbackList& GetBeginSequenceCallbacks();
    static CallbackList& GetEndSequenceCallbacks();
    // Chore names whose sequence began and has not ended.
    static const std::set<String>& GetActiveSequences();

    // The next free id from the counter (1 after 2147483647), skipping live ids.
    static int32_t AllocateID();
    // The next id to try; 1 at program start. Values below 1 count as 1.
    static int32_t GetIDCounter();
    static void SetIDCounter(int32_t next);

    String mChoreName;
    uint32_t mFlags = 0;

    GE_META_CLASS("Subtitle", 0);

private:
    struct LifeGuard;
    friend struct LifeGuard;

    void OnControllerComplete(PlaybackController* controller);
    void BeginSequence();
    void EndSequence(bool suppressed);
    // The controller's contribution as the update reads it; 0 without one.
    float ReadContribution() const;
    // A quiet unbind and release (no callbacks), for a subtitle being destroyed.
    void DropLinksQuietly();
    static RenderObject_Text* TextObjectOf(Agent* agent);

    WeakPtr<Agent> mpDisplayAgent;
    Ptr<PlaybackController> mpController;
    HandleLock<LanguageResource> mhLanguageResource;
    HandleLock<LanguageRes> mhLanguageRes;
    int32_t miID = 0;
    int32_t miDlgInstanceID = -1;
    bool mbAdvanceRequested = false;
    float mfLastContribution = 0.0f;
    // Changes at every attach and detach, so a step can tell that a callback moved the line.
    uint32_t mAttachSerial = 0;
};
