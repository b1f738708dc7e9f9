#include "anim/Mover.h"

#include "meta/PtrBase.h"
#include "scene/Agent.h"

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

void Mover::BuildMetaClass(MetaClassDescription& d) { GE_META_MEMBER_AS(d, Mover, mpAgent, Ptr<PtrBase>, 0); }
