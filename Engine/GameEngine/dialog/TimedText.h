#pragma once
// TimedText: one exchange without a chore, shown line after line as subtitles. Each line
// lasts as long as its voice, or without one max("Timed Text Min Seconds", "Timed Text
// Seconds Per Letter" x its text's bytes once bracketed spans are stripped), read when the
// line starts; the voice plays on the line's controller and the speaker plays the line's
// animation under it. When the last line has ended the dialog instance is told that the
// exchange is done (DialogInstance::Interrupt; nothing when the instance is gone) and the
// object is finished: the dialog UI deletes it at its next update.
//
// With TimedText::UseCreateChores (the script switch "TimedTextUseCreateChores", never
// cleared) the exchange plays instead as a generated chore of its lines, at priority 9900
// on a controller flagged 0x400000 that owns the chore (object data "TimedText-generated
// chore"); the chore's end ends the exchange. The chore is also an in-memory cache record
// ("qmcache:"), kept while the timed text lives and let go when it dies.
//
// A Periodic object made after the dialog UI, so its Update runs first in a pass. Lines are
// kept as handles to their "<id>.langres" records, so a line whose database went meanwhile
// is skipped rather than read after it was freed. Main thread only.
#include <cstdint>
#include <deque>

#include "core/Periodic.h"
#include "core/Ptr.h"
#include "resource/Handle.h"
#include "text/LanguageResource.h"

class Chore;
class DialogExchange;
class PlaybackController;
class Subtitle;

class TimedText : public Periodic {
public:
    static constexpr int32_t kChorePriority = 9900;
    // The object-data name of the generated chore on its controller.
    static constexpr const char* kGeneratedChoreName = "TimedText-generated chore";
    // Bits of the program-wide option word.
    enum : uint32_t { eUseCreateChores = 0x1 };

    // Shows exchange for the dialog instance id (chore way: starts the generated chore).
    TimedText(int32_t dialogInstanceID, DialogExchange* exchange);
    TimedText(const TimedText&) = delete;
    TimedText& operator=(const TimedText&) = delete;
    // Leaves the controllers (callback removed), deletes the subtitle; the chore way lets go
    // of the generated chore's record.
    ~TimedText() override;

    // Shows the next line, or ends the exchange, once the current line has ended.
    void Update() override;
    // Completion callback on the controller used: the next Update steps.
    void OnLineEnd(PlaybackController* controller);
    // The generated chore's controller (chore way); null in the text way.
    Ptr<PlaybackController> GetPlaybackController() const { return mpChoreController; }
    // Ends early: the current line runs to its end (text way) or the chore completes
    // (chore way), no further line shows, and the step after reports the exchange done.
    void Finish();

    // A chore of exchange's lines (not those of action actors), one after another on their
    // speakers, registered as an in-memory record; empty without an exchange.
    static Handle<Chore> BuildChore(DialogExchange* exchange);

    bool IsFinished() const { return mbFinished; }
    int32_t GetDialogInstanceID() const { return mDialogInstanceID; }
    int32_t GetNumLines() const { return mNumLines; }
    int32_t GetFirstTextLine() const { return mFirstTextLine; }
    int32_t GetLastTextLine() const { return mLastTextLine; }
    Subtitle* GetSubtitle() const { return mpSubtitle; }
    Ptr<PlaybackController> GetLineController() const { return mpController; }

    // The program-wide option word (0 at start). UseCreateChores sets eUseCreateChores.
    static void UseCreateChores();
    static uint32_t GetOptions();
    // Tests only: the word as the program starts it.
    static void ResetOptions();

private:
    void StartChore(DialogExchange* exchange);
    void StartText(DialogExchange* exchange);
    void ShowNextLine();
    void EndExchange();

    Ptr<PlaybackController> mpController;
    Subtitle* mpSubtitle = nullptr;
    // Empty handles stand for lines that do not load.
    std::deque<Handle<LanguageResource>> mLines;
    int32_t mNumLines = 0;
    bool mbStepPending = false;
    int32_t mDialogInstanceID = -1;
    int32_t mFirstTextLine = -1;
    int32_t mLastTextLine = -1;
    bool mbFinished = false;
    Ptr<PlaybackController> mpChoreController;
    // The generated chore's record, kept loaded while this lives.
    HandleLock<Chore> mhGeneratedChore;
};

// Plays line's animation on its speaker under controller: the line's prefix through the
// actor-to-agent map, then the dialog manager's chore-agent remap when it names a
// replacement; needs an agent of that name with an animation manager and an animation
// that loads. Whether it played. The dialog UI's AnimateSpeaker is this function.
bool ApplyLineAnimation(LanguageResource* line, PlaybackController* controller);
