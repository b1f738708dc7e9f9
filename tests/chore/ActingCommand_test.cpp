// The acting-command parser: its automaton, the word classes, the parse of whole command
// texts against actors, agents and style guides, and parameter reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "chore/ActingCommand.h"
#include "chore/ActorAgentMapper.h"
#include "chore/AgentMap.h"
#include "chore/ChoreMetaClasses.h"
#include "chore/StyleGuide.h"
#include "chore/StyleGuideMapper.h"
#include "resource/ResourcePreferences.h"
#include "scene/support/AgentWorld.h"

namespace {

using ActCtx = ActingCommandSequence::Context;

PropertySet* sActingCommandPrefs = nullptr;
PropertySet* ActingCommandPrefsGetter() { return sActingCommandPrefs; }

// Actors MAYA (and BOB when asked) in the project's agent map; agents "Bob" and "Old Man"
// in a scene; "laugh" in MAYA.style, "shrug" in MAYA-body.style, "smile" in MAYA-face.style.
class ActingCommandWorld : public scenetest::AgentWorld {
protected:
    void SetUp() override {
        AgentWorld::SetUp();
        RegisterChoreMetaClasses();
        sActingCommandPrefs = &mPrefs;
        ResourcePreferences::SetGetter(&ActingCommandPrefsGetter);
        UseActors(false);
        Scene* scene = MakeScene("acting.scene");
        for (const char* name : {"Bob", "Old Man"})
            ASSERT_NE(scene->CreateAgent(name, Handle<PropertySet>(), Vector3(), Quaternion(), false), nullptr);
        PutGuide("MAYA.style", {"laugh"});
        PutGuide("MAYA-body.style", {"shrug"});
        PutGuide("MAYA-face.style", {"smile"});
    }
    void TearDown() override {
        ResourcePreferences::SetGetter(nullptr);
        sActingCommandPrefs = nullptr;
        PropertySet::ProcessPendingChanges();
        HandleObjectInfo::DestroyUnreferenced();
        AgentWorld::TearDown();
    }
    void UseActors(bool withBob) {
        AgentMap map;
        auto add = [&](const char* agent, const char* actor) {
            AgentMap::AgentMapEntry& e = map.maAgents[agent];
            e.mzName = agent;
            e.mzActor = actor;
        };
        add("maya", "MAYA");
        if (withBob) add("bob_agent", "bob");
        const char* name = withBob ? "withbob.amap" : "maya.amap";
        mGame->Put(name, scenetest::StreamBytesOf(&map, GetMetaClassDescription<AgentMap>()));
        mPrefs.SetKeyValue(Symbol("Agent Map"), String(name), true);
    }
    void PutGuide(const char* name, std::initializer_list<const char*> classes) {
        StyleGuide guide;
        for (const char* c : classes) guide.AddPaletteClass(false)->mName = c;
        mGame->Put(name, scenetest::StreamBytesOf(&guide, GetMetaClassDescription<StyleGuide>()));
    }
    void UseOverrides(std::initializer_list<std::pair<const char*, const char*>> pairs) {
        StyleGuideMapper mapper;
        for (const auto& [from, to] : pairs)
            mapper.mStyleGuideMap[Handle<StyleGuide>(ResourceAddress(String(from)))] =
                Handle<StyleGuide>(ResourceAddress(String(to)));
        mGame->Put("project.sgm", scenetest::StreamBytesOf(&mapper, GetMetaClassDescription<StyleGuideMapper>()));
        mPrefs.SetKeyValue(Symbol("Style Guide Override Map"), String("project.sgm"), true);
    }
    PropertySet mPrefs;
};

using ActingCommandTest = ActingCommandWorld;

// "key=value;..." of the parameters in key order.
std::string ActingParamText(const ActCtx& c) {
    std::string out;
    for (const auto& [k, v] : c.mParams) out += k + "=" + v + ";";
    return out;
}

struct ActingRow {
    const char* text;
    const char* actor;
    bool valid;
    int type;
    int lookOrAct;
    const char* params;
};

void ActingExpectRows(const std::vector<ActingRow>& rows) {
    for (const ActingRow& r : rows) {
        SCOPED_TRACE(std::string("\"") + r.text + "\" actor \"" + r.actor + "\"");
        ActCtx c;
        EXPECT_EQ(c.Parse(r.text, r.actor), r.valid);
        EXPECT_EQ(c.mbValid, r.valid);
        EXPECT_EQ(c.mCommandType, r.type);
        EXPECT_EQ(c.mLookOrAct, r.lookOrAct);
        EXPECT_EQ(ActingParamText(c), r.params);
    }
}

TEST(ActingCommandAutomaton, IsBuiltOnceWithNineteenStatesAndThirtyEightTransitions) {
    DFA<String>& dfa = GetActingCommandDFA();
    EXPECT_EQ(&dfa, &GetActingCommandDFA());
    EXPECT_EQ(dfa.mStates.size(), 19u);
    size_t transitions = 0, accepting = 0;
    for (const auto& [name, state] : dfa.mStates) {
        EXPECT_EQ(state.mName, name);
        transitions += state.mTransitions.size();
        accepting += state.mbAccepting;
    }
    EXPECT_EQ(transitions, 38u);
    EXPECT_EQ(accepting, 12u);
    EXPECT_EQ(dfa.mStartState, "START");
    EXPECT_FALSE(dfa.mStates["START"].mbAccepting);
    EXPECT_EQ(dfa.mStates["STOPLOOK"].mTransitions["cam"], "LOOKTARGET");
    EXPECT_EQ(dfa.mStates["NATLANGMOD"].mTransitions["palclass"], "MODPALCLASS");
    for (const char* end : {"PALCLASS", "MODPALCLASS", "LOOKTARGET", "PAUSETIME", "IMMEDIATELY", "LINELENGTH", "ALIASID"})
        EXPECT_TRUE(dfa.mStates[end].mTransitions.empty()) << end;
}

TEST(ActingCommandAutomaton, StatesKeepTheirFirstDefinitionAndMissingStatesFailEveryStep) {
    DFA<String> d;
    int entered = 0;
    static int* sCount = nullptr;
    sCount = &entered;
    d.AddState("A", false, nullptr);
    d.AddState("B", true, [](const String&, void*) { ++*sCount; });
    d.AddState("B", false, nullptr); // ignored
    EXPECT_FALSE(d.AddTransition("nowhere", "x", "B"));
    d.AddTransition("A", "x", "A");
    d.AddTransition("A", "x", "B"); // replaces
    d.AddTransition("A", "y", "gone");
    d.mCurrentState = "A";
    EXPECT_FALSE(d.Feed("X")) << "classes are case-sensitive";
    EXPECT_FALSE(d.Feed("y")) << "a target that does not exist";
    EXPECT_EQ(d.mCurrentState, "A");
    EXPECT_TRUE(d.Feed("x"));
    EXPECT_TRUE(d.mbAccepting);
    EXPECT_EQ(entered, 1);
    d.mCurrentState = "missing";
    EXPECT_FALSE(d.Feed("x"));
}

TEST_F(ActingCommandTest, ExampleCommandsFillTheirContexts) {
    ActingExpectRows({
        {"look at cam", "MAYA", true, 0, 1, "looktarget=cam;"},
        {"looking towards Bob", "MAYA", true, 0, 1, "looktarget=Bob;"},
        {"laugh", "MAYA", true, 0, 3, "palclass=laugh;stylename=MAYA;"},
        {"very laugh", "MAYA", true, 0, 3, "natlangmod=very;palclass=laugh;stylename=MAYA;"},
        {"act body-shrug", "MAYA", true, 0, 0, "palclass=body-shrug;stylename=MAYA-body;"},
        {"stop", "MAYA", true, 1, 3, ""},
        {"stop looking", "MAYA", true, 1, 1, ""},
        {"pause 1.5", "MAYA", true, 2, 3, "pausetime=1.5;"},
        {"immediately", "MAYA", true, 2, 3, "pausetime=0;"},
        {"s 3", "MAYA", true, 3, 3, "linelength=3;"},
        {"alias 12", "MAYA", true, 4, 3, "aliasid=12;"},
        {"alias", "MAYA", false, 4, 3, ""},
        {"look", "MAYA", false, 0, 1, ""},
    });
}

TEST_F(ActingCommandTest, EdgeCasesOfWordsNumbersAndNames) {
    ActingExpectRows({
        {"", "MAYA", false, 0, 3, ""},
        {", ,", "MAYA", false, 0, 3, ""},
        {"LOOK AT cam", "MAYA", true, 0, 1, "looktarget=cam;"},
        {"look at CAM", "MAYA", false, 0, 1, ""},
        {"Pause 2", "MAYA", false, 0, 3, ""},
        {"pause 2", "MAYA", true, 2, 3, "pausetime=2;"},
        {"S 2", "MAYA", true, 3, 3, "linelength=2;"},
        {"silent 2", "MAYA", true, 3, 3, "linelength=2;"},
        {"pause", "MAYA", true, 2, 3, ""},
        {"s", "MAYA", true, 3, 3, ""},
        {"pause 0", "MAYA", true, 2, 3, "pausetime=0;"},
        {"pause 0.0", "MAYA", true, 2, 3, "pausetime=0.0;"},
        {"pause .0", "MAYA", true, 2, 3, "pausetime=.0;"},
        {"pause 0.00", "MAYA", true, 2, 3, ""},
        {"pause 2sec", "MAYA", true, 2, 3, "pausetime=2sec;"},
        {"pause 1 2", "MAYA", true, 2, 3, "pausetime=1;"},
        {"laugh", "", false, 0, 3, ""},
        {"look at Old Man", "MAYA", true, 0, 1, "looktarget=Old Man;"},
        {"  look,,at  Bob ", "MAYA", true, 0, 1, "looktarget=Bob;"},
        {"stop act laugh", "MAYA", true, 1, 0, "palclass=laugh;stylename=MAYA;"},
        {"stop look at maya", "MAYA", true, 1, 1, "looktarget=MAYA;"},
        {"face-smile", "MAYA", true, 0, 3, "palclass=face-smile;stylename=;"},
        {"BODY-shrug", "MAYA", true, 0, 3, "palclass=BODY-shrug;stylename=MAYA-body;"},
        {"face-laugh", "MAYA", false, 0, 3, ""},
        {"slightly grin", "MAYA", false, 0, 3, "natlangmod=slightly;"},
        {"look at", "MAYA", false, 0, 1, ""},
        {"look nonsense at cam", "MAYA", true, 0, 1, "looktarget=cam;"},
    });
    ActCtx stop;
    stop.Parse("stop", "MAYA");
    float v = 1.0f;
    EXPECT_FALSE(stop.GetParam("pausetime", v));
}

TEST_F(ActingCommandTest, AnActorWordReplacesTheActor) {
    UseActors(true);
    ActCtx c("bob look at cam", "MAYA");
    EXPECT_TRUE(c.mbValid);
    EXPECT_EQ(c.mActorName, "BOB");
    EXPECT_EQ(ActingParamText(c), "looktarget=cam;");
    ActCtx plain("laugh", "MAYA");
    EXPECT_EQ(plain.mActorName, "MAYA");
}

TEST_F(ActingCommandTest, AnOverridingGuideIsUsedOnlyWhenItsObjectExists) {
    PutGuide("OTHER.style", {"grin"});
    UseOverrides({{"MAYA.style", "OTHER.style"}, {"MAYA-body.style", "missing.style"}});
    ActingExpectRows({
        {"grin", "MAYA", true, 0, 3, "palclass=grin;stylename=MAYA;"},
        {"laugh", "MAYA", false, 0, 3, ""},
        {"body-shrug", "MAYA", true, 0, 3, "palclass=body-shrug;stylename=MAYA-body;"},
    });
}

TEST_F(ActingCommandTest, ASecondParseKeepsTheFirstsParametersAndLongTextsAreCut) {
    ActCtx c("pause 2", "MAYA");
    EXPECT_TRUE(c.Parse("look at cam", "MAYA"));
    EXPECT_EQ(ActingParamText(c), "looktarget=cam;pausetime=2;");
    EXPECT_EQ(c.mCommandType, 2);
    EXPECT_EQ(c.mLookOrAct, 1);

    // 600 characters; the number starts at byte 508, so the cut keeps "123".
    const std::string text = "pause" + std::string(503, ' ') + "1234" + std::string(88, '5');
    ASSERT_EQ(text.size(), 600u);
    ActCtx cut(text, "MAYA");
    EXPECT_TRUE(cut.mbValid);
    EXPECT_EQ(ActingParamText(cut), "pausetime=123;");
}

// Everything a parse leaves in its context, on one line.
std::string ActingResultText(const ActCtx& c) {
    return std::string(c.mbValid ? "valid" : "invalid") + " type=" + std::to_string(c.mCommandType) +
           " lookOrAct=" + std::to_string(c.mLookOrAct) + " actor=" + c.mActorName + " " + ActingParamText(c);
}

std::string ActingRepeat(const std::string& word, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += (i ? " " : "") + word;
    return out;
}

// Results recorded from the word-group parser before it learned to drop groups that can no
// longer name anything; every row must stay exactly as it was.
TEST_F(ActingCommandTest, RecordedResultsOfUnknownKnownAndMixedTexts) {
    PutGuide("MAYA.style", {"laugh", "big laugh", "very big grin"});
    PutGuide("MAYA-body.style", {"shrug", "slow shrug"});
    PutGuide("MAYA-x y.style", {"z"});
    ASSERT_NE(MakeScene("more.scene")->CreateAgent("Old Old Man", Handle<PropertySet>(), Vector3(), Quaternion(), false), nullptr);
    ASSERT_NE(MakeScene("num.scene")->CreateAgent("7", Handle<PropertySet>(), Vector3(), Quaternion(), false), nullptr);
    UseActors(true);
    const std::string unknown = ActingRepeat("q", 300);
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"", "MAYA"}, {", ,", "MAYA"}, {"x", "MAYA"}, {"x y z", "MAYA"}, {unknown, "MAYA"}, {unknown, ""},
        {unknown + " look at cam", "MAYA"}, {ActingRepeat("q", 200) + " look at cam", "MAYA"},
        {"look " + ActingRepeat("q", 240) + " at cam", "MAYA"}, {"look at " + ActingRepeat("q", 240) + " Bob", "MAYA"},
        {"look at Old Man", "MAYA"}, {"look at x Old Man", "MAYA"}, {"look at Old Old Man", "MAYA"},
        {"look at Old, Man", "MAYA"}, {"look at old man", "MAYA"}, {"look at Old x Man", "MAYA"},
        {"look at Old Man Old Man", "MAYA"}, {"look at maya", "MAYA"}, {"look at bob", "MAYA"},
        {"look at 7", "MAYA"}, {"look at q 7", "MAYA"}, {"stop looking at Old Man", "MAYA"},
        {"big laugh", "MAYA"}, {"BIG LAUGH", "MAYA"}, {"x big laugh", "MAYA"}, {"big x laugh", "MAYA"},
        {"very big grin", "MAYA"}, {"very big laugh", "MAYA"}, {"very x big laugh", "MAYA"},
        {"act slow body-shrug", "MAYA"}, {"act body-slow shrug", "MAYA"}, {"body-slow shrug", "MAYA"},
        {"x y-z", "MAYA"}, {"q x y-z", "MAYA"}, {"x-q y-z", "MAYA"}, {"face-smile", "MAYA"},
        {"stop x y laugh", "MAYA"}, {"stop act laugh", "MAYA"}, {"bob look at cam", "MAYA"},
        {"q bob look at cam", "MAYA"}, {"bob " + ActingRepeat("q", 100) + " laugh", "MAYA"},
        {"pause x 3", "MAYA"}, {"pause 0.00 x", "MAYA"}, {"pause 0.00 3", "MAYA"}, {"pause 2sec x", "MAYA"},
        {"pause 1 2", "MAYA"}, {"pause 7 q", "MAYA"}, {"pause q 7 q", "MAYA"}, {"alias q 12", "MAYA"},
        {"s x 4", "MAYA"}, {"S 2", "MAYA"}, {"Pause 2", "MAYA"}, {"immediately x y", "MAYA"},
        {"laugh " + ActingRepeat("q", 200), "MAYA"}, {ActingRepeat("laugh", 100), "MAYA"},
        {ActingRepeat("look at cam", 40), "MAYA"}, {ActingRepeat("stop", 150), "MAYA"},
        {ActingRepeat("hello", 100), "MAYA"}, {"laugh", ""}, {"look at CAM", "MAYA"},
        {"slightly grin", "MAYA"}, {"look nonsense at cam", "MAYA"},
    };
    const char* const recorded[] = {
#include "ActingCommand_recorded.inc"
    };
    std::string got;
    for (const auto& [text, actor] : texts) got += ActingResultText(ActCtx(text, actor)) + "\n";
    if (std::getenv("GE_ACTING_RECORD")) std::fputs(got.c_str(), stderr);
    std::string want;
    for (const char* line : recorded) want += std::string(line) + "\n";
    EXPECT_EQ(got, want);
}

// The parse as first written: every pending group grown and fed with every word.
ActCtx ActingPlainGroupParse(const std::string& text, const char* actor) {
    ActCtx c;
    c.mActorName = actor;
    DFA<String>& dfa = GetActingCommandDFA();
    dfa.mpUserData = &c;
    dfa.mCurrentState = dfa.mStartState;
    dfa.mbAccepting = false;
    std::vector<String> pending;
    const std::string head = text.substr(0, 511);
    size_t p = 0;
    while (p < head.size()) {
        p = head.find_first_not_of(", ", p);
        if (p == std::string::npos) break;
        const size_t e = std::min(head.find_first_of(", ", p), head.size());
        const String word(head.substr(p, e - p));
        p = e;
        bool fed = dfa.Feed(word);
        for (size_t i = 0; !fed && i < pending.size(); ++i) fed = dfa.Feed(pending[i] += " " + word);
        if (fed) pending.clear();
        else pending.push_back(word);
    }
    c.mbValid = dfa.mbAccepting;
    return c;
}

// Long texts of words that name something, almost name something or nothing, with "-"
// words among them: the parser that drops hopeless groups gives what feeding them all gives.
TEST_F(ActingCommandTest, LongMixedTextsParseAsWhenEveryGroupIsFed) {
    PutGuide("MAYA.style", {"laugh", "big laugh", "very big grin"});
    PutGuide("MAYA-body.style", {"shrug", "slow shrug"});
    PutGuide("MAYA-q x.style", {"z"});
    PutGuide("MAYA-Old.style", {"Man q"});
    ASSERT_NE(MakeScene("num.scene")->CreateAgent("7", Handle<PropertySet>(), Vector3(), Quaternion(), false), nullptr);
    UseActors(true);
    const char* const words[] = {"q", "q", "q", "x", "y-z", "Old", "Man", "OLD", "body-shrug", "body-slow", "shrug",
                                 "laugh", "big", "grin", "very", "look", "at", "cam", "pause", "7", "3", "stop", "act",
                                 "slow", "x-q", "bob", "maya", "Old-Man", "z", ","};
    std::mt19937 random(20261218);
    for (int round = 0; round < 40; ++round) {
        std::string text;
        const int count = 10 + int(random() % 40);
        for (int i = 0; i < count; ++i) text += std::string(i ? " " : "") + words[random() % std::size(words)];
        for (const char* actor : {"MAYA", ""}) {
            SCOPED_TRACE(text + " / actor \"" + actor + "\"");
            const std::string plain = ActingResultText(ActingPlainGroupParse(text, actor));
            EXPECT_EQ(ActingResultText(ActCtx(text, actor)), plain);
        }
    }
}

TEST(ActingCommandParams, GetParamReadsTheLeadingNumber) {
    ActCtx c;
    c.mParams["a"] = "2sec";
    c.mParams["b"] = "x";
    c.mParams["c"] = "-1.5";
    float v = 7.0f;
    EXPECT_FALSE(c.GetParam("missing", v));
    EXPECT_EQ(v, 7.0f);
    EXPECT_TRUE(c.GetParam("a", v));
    EXPECT_EQ(v, 2.0f);
    EXPECT_TRUE(c.GetParam("b", v));
    EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(c.GetParam("c", v));
    EXPECT_EQ(v, -1.5f);
}

TEST_F(ActingCommandTest, SilentLinesReadTheirLengthThroughTheLanguageSlot) {
    LanguageSilentCommandParser parse = GetLanguageSilentCommandParser();
    ASSERT_NE(parse, nullptr);
    struct Row {
        const char* text;
        bool silent, hasLength;
        float length;
    } rows[] = {
        {"s 3", true, true, 3.0f}, {"silent", true, false, 0.0f}, {"pause 3", false, false, 0.0f},
        {"look at", false, false, 0.0f}, {"S 2.5", true, true, 2.5f},
    };
    for (const Row& r : rows) {
        const LanguageSilentCommand got = parse(r.text, "MAYA");
        EXPECT_EQ(got.mbSilent, r.silent) << r.text;
        EXPECT_EQ(got.mbHasLineLength, r.hasLength) << r.text;
        EXPECT_EQ(got.mLineLength, r.length) << r.text;
    }
}

} // namespace
