#include "chore/ActingCommand.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "chore/ActingWordGroups.h"
#include "chore/ActorAgentMapper.h"
#include "chore/StyleGuide.h"
#include "chore/StyleGuideMapper.h"
#include "scene/Agent.h"
#include "stream/ResourceAddress.h"

namespace {

using ActingContext = ActingCommandSequence::Context;

// Texts are parsed up to this many bytes.
constexpr size_t kActingTextLimit = 511;

ActingContext* ActingContextOf(void* userData) { return static_cast<ActingContext*>(userData); }

String ActingUpper(String s) { return s.ToUpper(); }
String ActingLower(String s) { return s.ToLower(); }

// The named style guide, or its override when the override's object exists, has className.
bool ActingGuideHasClass(const String& guideName, const String& className) {
    const StyleGuide* object = ActingFindStyleGuide(guideName);
    return object && object->FindPaletteClassByName(className);
}

bool ActingIsNumber(const String& word) {
    const float value = static_cast<float>(std::strtod(word.c_str(), nullptr));
    if (std::fabs(value) > 0.000001f) return true;
    return word.IsEqualNoCase("0") || word.IsEqualNoCase(".0") || word.IsEqualNoCase("0.0");
}

void ActingEnterActor(const String& w, void* u) { ActingContextOf(u)->mActorName = ActingUpper(w); }
void ActingEnterLook(const String&, void* u) { ActingContextOf(u)->mLookOrAct = 1; }
void ActingEnterAct(const String&, void* u) { ActingContextOf(u)->mLookOrAct = 0; }
void ActingEnterStop(const String&, void* u) { ActingContextOf(u)->mCommandType = 1; }
void ActingEnterPause(const String&, void* u) { ActingContextOf(u)->mCommandType = 2; }
void ActingEnterSilent(const String&, void* u) { ActingContextOf(u)->mCommandType = 3; }
void ActingEnterAlias(const String&, void* u) { ActingContextOf(u)->mCommandType = 4; }
void ActingEnterNatLangMod(const String& w, void* u) { ActingContextOf(u)->mParams["natlangmod"] = ActingLower(w); }
void ActingEnterPauseTime(const String& w, void* u) { ActingContextOf(u)->mParams["pausetime"] = w; }
void ActingEnterLineLength(const String& w, void* u) { ActingContextOf(u)->mParams["linelength"] = w; }
void ActingEnterAliasId(const String& w, void* u) { ActingContextOf(u)->mParams["aliasid"] = w; }
void ActingEnterImmediately(const String&, void* u) {
    ActingContextOf(u)->mCommandType = 2;
    ActingContextOf(u)->mParams["pausetime"] = "0";
}
void ActingEnterLookTarget(const String& w, void* u) {
    ActingContextOf(u)->mParams["looktarget"] = ActorAgentMapper::IsActor(w) ? ActingUpper(w) : w;
}
// Only a "body-" prefix picks another guide here (the actor's "-body" one).
void ActingEnterPalClass(const String& w, void* u) {
    ActingContext* c = ActingContextOf(u);
    const bool body = ActingLower(w).StartsWith("body-");
    const String className = body ? String(w.substr(5)) : w;
    const String styleName = c->mActorName + (body ? "-body" : "");
    c->mParams["palclass"] = w;
    c->mParams["stylename"] = ActingGuideHasClass(styleName + ".style", className) ? styleName : String();
}

void ActingClassify(const String& word, String& wordClass, void* u) {
    ClassifyActingToken(word, wordClass, ActingContextOf(u));
}

DFA<String>* BuildActingCommandDFA() {
    auto* d = new DFA<String>;
    d->AddState("START", false, nullptr);
    d->AddState("ACTOR", false, &ActingEnterActor);
    d->AddState("LOOK", false, &ActingEnterLook);
    d->AddState("ACT", false, &ActingEnterAct);
    d->AddState("STOP", true, &ActingEnterStop);
    d->AddState("PAUSE", true, &ActingEnterPause);
    d->AddState("SILENT", true, &ActingEnterSilent);
    d->AddState("STOPLOOK", true, &ActingEnterLook);
    d->AddState("STOPACT", true, &ActingEnterAct);
    d->AddState("LOOKPREPOSITION", false, nullptr);
    d->AddState("NATLANGMOD", false, &ActingEnterNatLangMod);
    d->AddState("PALCLASS", true, &ActingEnterPalClass);
    d->AddState("LOOKTARGET", true, &ActingEnterLookTarget);
    d->AddState("MODPALCLASS", true, &ActingEnterPalClass);
    d->AddState("PAUSETIME", true, &ActingEnterPauseTime);
    d->AddState("IMMEDIATELY", true, &ActingEnterImmediately);
    d->AddState("LINELENGTH", true, &ActingEnterLineLength);
    d->AddState("ALIAS", false, &ActingEnterAlias);
    d->AddState("ALIASID", true, &ActingEnterAliasId);

    struct Row {
        const char* from;
        const char* wordClass;
        const char* to;
    };
    static const Row kRows[] = {
        {"START", "actor", "ACTOR"}, {"START", "look", "LOOK"}, {"START", "act", "ACT"},
        {"START", "palclass", "PALCLASS"}, {"START", "stop", "STOP"}, {"START", "natlangmod", "NATLANGMOD"},
        {"START", "pause", "PAUSE"}, {"START", "immediately", "IMMEDIATELY"}, {"START", "silent", "SILENT"},
        {"START", "alias", "ALIAS"}, {"PAUSE", "float", "PAUSETIME"}, {"SILENT", "float", "LINELENGTH"},
        {"ACTOR", "look", "LOOK"}, {"ACTOR", "act", "ACT"}, {"ACTOR", "palclass", "PALCLASS"},
        {"ACTOR", "stop", "STOP"}, {"ACTOR", "natlangmod", "NATLANGMOD"},
        {"LOOK", "preposition", "LOOKPREPOSITION"}, {"LOOK", "agent", "LOOKTARGET"},
        {"LOOK", "actor", "LOOKTARGET"}, {"LOOK", "cam", "LOOKTARGET"},
        {"ACT", "natlangmod", "NATLANGMOD"}, {"ACT", "palclass", "PALCLASS"},
        {"STOP", "look", "STOPLOOK"}, {"STOP", "act", "STOPACT"}, {"STOP", "palclass", "PALCLASS"},
        {"STOP", "natlangmod", "NATLANGMOD"},
        {"STOPLOOK", "preposition", "LOOKPREPOSITION"}, {"STOPLOOK", "agent", "LOOKTARGET"},
        {"STOPLOOK", "actor", "LOOKTARGET"}, {"STOPLOOK", "cam", "LOOKTARGET"},
        {"STOPACT", "natlangmod", "NATLANGMOD"}, {"STOPACT", "palclass", "PALCLASS"},
        {"LOOKPREPOSITION", "agent", "LOOKTARGET"}, {"LOOKPREPOSITION", "actor", "LOOKTARGET"},
        {"LOOKPREPOSITION", "cam", "LOOKTARGET"},
        {"NATLANGMOD", "palclass", "MODPALCLASS"}, {"ALIAS", "float", "ALIASID"},
    };
    for (const Row& r : kRows) d->AddTransition(r.from, r.wordClass, r.to);
    d->mStartState = "START";
    d->mCurrentState = "START";
    d->mpClassifier = &ActingClassify;
    return d;
}

} // namespace

void ClassifyActingToken(const String& word, String& wordClass, ActingCommandSequence::Context* context) {
    const auto is = [&](const char* a, const char* b = nullptr) {
        return word.IsEqualNoCase(a) || (b && word.IsEqualNoCase(b));
    };
    if (ActorAgentMapper::IsActor(word)) wordClass = "actor";
    else if (Agent::FindByName(Symbol(word.c_str()))) wordClass = "agent";
    else if (is("look", "looking")) wordClass = "look";
    else if (is("act", "acting")) wordClass = "act";
    else if (is("stop")) wordClass = "stop";
    else if (is("s")) wordClass = "silent";
    else if (is("slightly", "very")) wordClass = "natlangmod";
    else if (is("at", "towards") || is("in", "on")) wordClass = "preposition";
    else if (ActingIsNumber(word)) wordClass = "float";
    else {
        wordClass = word;
        if (!context || context->mActorName.empty()) return;
        const size_t dash = word.find('-');
        const bool prefixed = dash != String::npos;
        const String guide = context->mActorName + (prefixed ? "-" + word.substr(0, dash) : std::string()) + ".style";
        const String className = prefixed ? String(word.substr(dash + 1)) : word;
        if (ActingGuideHasClass(guide, className)) wordClass = "palclass";
    }
}

StyleGuide* ActingFindStyleGuide(const String& guideName) {
    Handle<StyleGuide> guide{ResourceAddress(guideName)};
    const Handle<StyleGuide> over = StyleGuideMapper::FindOverride(guide);
    if (!over.IsEmpty() && over.GetObject()) guide = over;
    return guide.GetObject();
}

DFA<String>& GetActingCommandDFA() {
    static DFA<String>* dfa = BuildActingCommandDFA();
    return *dfa;
}

ActingCommandSequence::Context::Context(const String& text, const String& actor) { Parse(text, actor); }

bool ActingCommandSequence::Context::Parse(const String& text, const String& actor) {
    mActorName = actor;
    DFA<String>& dfa = GetActingCommandDFA();
    dfa.mpUserData = this;
    dfa.mCurrentState = dfa.mStartState;
    auto start = dfa.mStates.find(dfa.mStartState);
    dfa.mbAccepting = start != dfa.mStates.end() && start->second.mbAccepting;

    const size_t n = std::min(std::strlen(text.c_str()), kActingTextLimit);
    ActingWordGroups pending(dfa, *this);
    const char* p = text.c_str();
    const char* end = p + n;
    while (p < end) {
        while (p < end && (*p == ',' || *p == ' ')) ++p;
        const char* wordEnd = p;
        while (wordEnd < end && *wordEnd != ',' && *wordEnd != ' ') ++wordEnd;
        if (wordEnd == p) break;
        const String word(p, wordEnd);
        p = wordEnd;
        if (dfa.Feed(word) || pending.FeedGrown(word)) pending.Clear();
    }
    mbValid = dfa.mbAccepting;
    return mbValid;
}

bool ActingCommandSequence::Context::GetParam(const String& key, float& out) const {
    auto it = mParams.find(key);
    if (it == mParams.end()) return false;
    out = static_cast<float>(std::strtod(it->second.c_str(), nullptr));
    return true;
}

LanguageSilentCommand ParseActingSilentCommand(const String& command, const String& actor) {
    ActingCommandSequence::Context context;
    LanguageSilentCommand out;
    out.mbSilent = context.Parse(command, actor) && context.mCommandType == 3;
    out.mbHasLineLength = context.GetParam("linelength", out.mLineLength);
    return out;
}
