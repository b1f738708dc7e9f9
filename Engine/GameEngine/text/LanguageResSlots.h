#pragma once
// What a language record needs of the layers above text, through slots those layers fill
// at start-up: the acting-command parser (for the length of a silent line) and line
// playback (the record's chore operations). An empty slot answers as the record would
// without that layer. Main thread only.
#include "core/String.h"
#include "meta/MetaOperation.h"

// One acting command (the text between "{" and "}", trimmed) spoken by actor, as the
// parser reads it: whether it is a valid silent command, and its "linelength" parameter
// when it has one.
struct LanguageSilentCommand {
    bool mbSilent = false;
    bool mbHasLineLength = false;
    float mLineLength = 0.0f;
};
using LanguageSilentCommandParser = LanguageSilentCommand (*)(const String& command, const String& actor);

// Null empties the slot: no command is then silent, so no text yields a silent length.
void SetLanguageSilentCommandParser(LanguageSilentCommandParser parser);
LanguageSilentCommandParser GetLanguageSilentCommandParser();

// The longest silent length a line may have, in seconds.
constexpr float kLanguageMaxSilentLength = 3600.0f;

// The "linelength" of the first silent acting command in text spoken by actor, through the
// parser slot; 0 when there is none (or no parser). A length that is no number, infinite or
// longer than kLanguageMaxSilentLength is reported on "Language" and reads as 0.
float LanguageSilentLineLength(const String& text, const String& actor);
// Seconds a line of letters bytes shows without voice: the engine's "Timed Text Seconds
// Per Letter" times letters, at least "Timed Text Min Seconds".
float LanguageTimedTextLength(float letters);

// The record's chore operations (set up a chore resource, add to a chore, load the
// dependant resources), called with the record and the operation's arguments.
struct LanguageResPlaybackSlot {
    MetaOperationFn mpSetupChoreResource = nullptr;
    MetaOperationFn mpAddToChore = nullptr;
    MetaOperationFn mpLoadDependantResources = nullptr;
    // Adding an older line (LanguageResource, text/LanguageResource.h) to a chore.
    MetaOperationFn mpAddOlderLineToChore = nullptr;
};
// Null empties the slot: the operations then do nothing and succeed. The slot must outlive
// its use.
void SetLanguageResPlaybackSlot(const LanguageResPlaybackSlot* slot);
const LanguageResPlaybackSlot* GetLanguageResPlaybackSlot();
