#include "anim/Mover.h"

#include "meta/PtrBase.h"
#include "scene/Agent.h"

namespace {

// A running game records too, so the log keeps only the newest lines.
constexpr size_t kMaxLogLines = 4096;

} // namespace

Mover::Mover() { GetList().PushBack(this); }

// Fresh links (ListNode's copy): only construction joins the list.
Mover::Mover(const Mover& o)
    : ListNode(o), mFlags(o.mFlags), mpAgent(o.mpAgent), mLastWritten(o.mLastWritten), mWorking(o.mWorking),
      mControllers(o.mControllers) {}

Mover::~Mover() {
    List& list = GetList();
    if (list.IsLinked(this)) list.Remove(this);
}

Mover::List& Mover::GetList() {
    static List list;
    return list;
}

void Mover::SetAgent(Agent* agent) {
    std::vector<std::string>& log = GetMoverCallLog();
    if (log.size() >= kMaxLogLines) log.erase(log.begin(), log.begin() + kMaxLogLines / 2);
    log.push_back("Mover::SetAgent " + std::string(agent ? agent->mName.c_str() : "-"));
    if (!mpAgent) mpAgent = agent;
}

std::vector<std::string>& GetMoverCallLog() {
    static std::vector<std::string> log;
    return log;
}

void Mover::BuildMetaClass(MetaClassDescription& d) { GE_META_MEMBER_AS(d, Mover, mpAgent, Ptr<PtrBase>, 0); }
