#pragma once
// The acting-command parser: one shared word automaton whose states record into the
// ActingCommandSequence::Context being parsed. Main thread only; parses do not nest.
#include "chore/ActingCommandSequence.h"
#include "chore/DFA.h"
#include "text/LanguageResSlots.h"

// The classifier of the automaton: "actor", "agent", a keyword class, "float", "palclass"
// (of context's actor's style guides) or the word itself.
void ClassifyActingToken(const String& word, String& wordClass, ActingCommandSequence::Context* context);
// The style guide of that name, or its override when the override's object exists; null
// when neither is there.
class StyleGuide;
StyleGuide* ActingFindStyleGuide(const String& guideName);
// Built on the first call; lives until the program ends.
DFA<String>& GetActingCommandDFA();
// The language records' view of a command: a valid silent command and its "linelength".
LanguageSilentCommand ParseActingSilentCommand(const String& command, const String& actor);
