#include "chore/ActingWordGroups.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "chore/ActingCommand.h"
#include "chore/ActingPaletteClass.h"
#include "chore/ActorAgentMapper.h"
#include "chore/AgentMap.h"
#include "chore/StyleGuide.h"
#include "scene/Agent.h"

namespace {

// Groups are judged once more than this many are pending; below, each is fed as it comes.
constexpr size_t kActingGroupsBeforeSorting = 8;

std::string ActingLowerText(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return out;
}

void ActingSortNames(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

bool ActingSomeNameStarts(const std::vector<std::string>& sorted, const std::string& prefix) {
    auto it = std::lower_bound(sorted.begin(), sorted.end(), prefix);
    return it != sorted.end() && it->compare(0, prefix.size(), prefix) == 0;
}

} // namespace

bool ActingWordGroups::FeedGrown(const String& word) {
    mWords.push_back(word);
    const size_t at = mWords.size() - 1;
    // A "-" word gives every waiting group a style guide of its own: they join in order
    // (waiting groups are kept unsorted until then).
    if (word.find('-') != String::npos && !mWaiting.empty()) {
        mLive.insert(mLive.end(), mWaiting.begin(), mWaiting.end());
        mWaiting.clear();
        Sort(mLive);
    }
    for (Group& group : mLive)
        if (FeedGroup(group, at)) return true;
    Group own;
    own.first = own.last = at;
    own.text = word;
    mLive.push_back(std::move(own));
    if (!mbSorting && mLive.size() > kActingGroupsBeforeSorting) mbSorting = true;
    if (mbSorting) Judge();
    return false;
}

void ActingWordGroups::Judge() {
    std::vector<Group> live;
    for (Group& group : mLive) {
        const Fate fate = FateOf(group);
        if (fate == Fate::Live) live.push_back(std::move(group));
        else if (fate == Fate::Waiting) mWaiting.push_back(std::move(group));
    }
    mLive = std::move(live);
}

void ActingWordGroups::Clear() {
    mWords.clear();
    mLive.clear();
    mWaiting.clear();
    mbReachKnown = false;
}

bool ActingWordGroups::FeedGroup(Group& group, size_t upTo) {
    // A waiting group catches up on the words it was not fed.
    while (group.last < upTo) {
        ++group.last;
        group.text += " ";
        group.text += mWords[group.last];
    }
    return mDfa.Feed(group.text);
}

void ActingWordGroups::Sort(std::vector<Group>& groups) {
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.first < b.first; });
}

// Every later feed of a group is its text, a space and more: a multi-word text is an actor,
// an agent, a number (by its first word), a palette class, or itself (no class has a space).
ActingWordGroups::Fate ActingWordGroups::FateOf(const Group& group) {
    const Reach& reach = ReachHere();
    if (reach.any) return Fate::Live;
    const std::string next = ActingLowerText(group.text) + " ";
    if (reach.number) {
        const float value = static_cast<float>(std::strtod(mWords[group.first].c_str(), nullptr));
        if (std::fabs(value) > 0.000001f) return Fate::Live;
    }
    if (reach.actor && ActorMayStart(next)) return Fate::Live;
    if (reach.agent && AgentMayStart(next)) return Fate::Live;
    if (!reach.palclass || mContext.mActorName.empty()) return Fate::Dead;
    const size_t dash = group.text.find('-');
    if (dash == String::npos)
        return ClassMayStart(mContext.mActorName + ".style", next) ? Fate::Live : Fate::Waiting;
    const String guide = mContext.mActorName + "-" + group.text.substr(0, dash) + ".style";
    return ClassMayStart(guide, next.substr(dash + 1)) ? Fate::Live : Fate::Dead;
}

const ActingWordGroups::Reach& ActingWordGroups::ReachHere() {
    if (mbReachKnown) return mReach;
    mbReachKnown = true;
    mReach = Reach();
    auto state = mDfa.mStates.find(mDfa.mCurrentState);
    if (state == mDfa.mStates.end()) return mReach;
    for (const auto& [wordClass, target] : state->second.mTransitions) {
        (void)target;
        if (wordClass == "actor") mReach.actor = true;
        else if (wordClass == "agent") mReach.agent = true;
        else if (wordClass == "float") mReach.number = true;
        else if (wordClass == "palclass") mReach.palclass = true;
        else if (wordClass.find(' ') != String::npos) mReach.any = true;
    }
    return mReach;
}

bool ActingWordGroups::ActorMayStart(const std::string& lowerPrefix) {
    if (!mbActorsKnown) {
        mbActorsKnown = true;
        const Handle<AgentMap> agents = AgentMap::GetAgentMapHandle();
        const AgentMap* map = agents.GetObject();
        if (map && map->HasAgents()) {
            for (const auto& [key, entry] : map->maAgents) mActors.push_back(ActingLowerText(entry.mzActor));
            ActingSortNames(mActors);
        } else {
            // The older mapper keeps actors by Symbol only: any group may still name one.
            const Handle<ActorAgentMapper> handle = ActorAgentMapper::GetActorAgentMapperHandle();
            mbActorsOpen = handle.GetObject() != nullptr;
        }
    }
    return mbActorsOpen || ActingSomeNameStarts(mActors, lowerPrefix);
}

bool ActingWordGroups::AgentMayStart(const std::string& lowerPrefix) {
    if (!mbAgentsKnown) {
        mbAgentsKnown = true;
        for (Agent* agent = Agent::GetAllAgents().GetHead(); agent; agent = Agent::AllList::Next(agent))
            mAgents.push_back(ActingLowerText(agent->mName));
        ActingSortNames(mAgents);
    }
    return ActingSomeNameStarts(mAgents, lowerPrefix);
}

bool ActingWordGroups::ClassMayStart(const String& guideName, const std::string& lowerPrefix) {
    auto found = mClasses.find(guideName);
    if (found == mClasses.end()) {
        std::vector<std::string> names;
        if (const StyleGuide* guide = ActingFindStyleGuide(guideName)) {
            for (int32_t i = 0; i < guide->GetPaletteClassCount(); ++i) {
                const ActingPaletteClass* cls = guide->GetPaletteClass(i);
                if (!cls) continue;
                names.push_back(ActingLowerText(cls->mName));
                for (const String& alternate : cls->mAlternateNames) names.push_back(ActingLowerText(alternate));
            }
        }
        ActingSortNames(names);
        found = mClasses.emplace(guideName, std::move(names)).first;
    }
    return ActingSomeNameStarts(found->second, lowerPrefix);
}
