#pragma once
// The pending word groups of one acting-command parse: words no transition took, each
// grown by the words after it until a group is taken. A long run of such words would feed
// every group with every word; past a few groups, a group that no actor, agent, palette
// class or number can still complete is dropped (it could never be taken), and a group that
// only a style guide named through a later "-" word could complete waits for such a word.
// Main thread only.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "chore/ActingCommandSequence.h"
#include "chore/DFA.h"

class ActingWordGroups {
public:
    ActingWordGroups(DFA<String>& dfa, const ActingCommandSequence::Context& context) : mDfa(dfa), mContext(context) {}

    // For a word the automaton did not take alone: grows each group by it in order and
    // feeds it; true at the first one taken, else the word starts a group of its own.
    bool FeedGrown(const String& word);
    // A word was taken: every group is done.
    void Clear();

private:
    enum class Fate { Live, Waiting, Dead };
    struct Group {
        size_t first = 0; // index in mWords of its first word
        size_t last = 0;  // index in mWords of its last word
        String text;
    };
    // What the current state's transitions let a group of several words become.
    struct Reach {
        bool any = false, actor = false, agent = false, number = false, palclass = false;
    };

    bool FeedGroup(Group& group, size_t upTo);
    // Drops the groups nothing can complete and sets aside those waiting for a "-" word.
    void Judge();
    void Sort(std::vector<Group>& groups);
    Fate FateOf(const Group& group);
    const Reach& ReachHere();
    bool ActorMayStart(const std::string& lowerPrefix);
    bool AgentMayStart(const std::string& lowerPrefix);
    bool ClassMayStart(const String& guideName, const std::string& lowerPrefix);

    DFA<String>& mDfa;
    const ActingCommandSequence::Context& mContext;
    std::vector<String> mWords; // the words since the last one taken
    std::vector<Group> mLive;    // fed with every word, oldest first
    std::vector<Group> mWaiting; // fed only with words holding a "-"
    bool mbSorting = false;      // groups are judged once there are more than a few
    bool mbReachKnown = false;
    Reach mReach;
    // Lower-cased names, gathered on first use and sorted.
    bool mbActorsKnown = false, mbActorsOpen = false, mbAgentsKnown = false;
    std::vector<std::string> mActors, mAgents;
    std::map<String, std::vector<std::string>> mClasses; // by style guide name
};
