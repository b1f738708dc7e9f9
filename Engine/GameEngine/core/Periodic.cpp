#include "core/Periodic.h"

namespace {

// The position of each running UpdateAll (nested ones too): the object it calls next.
// An object that dies moves any position that points at it to its successor.
struct WalkCursor {
    Periodic* next;
    WalkCursor* outer;
};
WalkCursor* sWalks = nullptr;

}  // namespace

IntrusiveList<Periodic, 0>& Periodic::List() {
    static IntrusiveList<Periodic, 0> list;
    return list;
}

Periodic::Periodic() { List().PushFront(this); }

Periodic::Periodic(const Periodic&) : ListNode<Periodic, 0>() { List().PushFront(this); }

Periodic::~Periodic() {
    for (WalkCursor* w = sWalks; w; w = w->outer)
        if (w->next == this) w->next = IntrusiveList<Periodic, 0>::Next(this);
    List().Remove(this);
}

void Periodic::UpdateAll() {
    WalkCursor walk{List().GetHead(), sWalks};
    sWalks = &walk;
    while (Periodic* p = walk.next) {
        walk.next = IntrusiveList<Periodic, 0>::Next(p);
        p->Update();
    }
    sWalks = walk.outer;
}
