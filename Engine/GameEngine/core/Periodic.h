#pragma once
// Periodic: the base of objects updated once in every frame in which game time advanced.
// Constructing one links it at the head of one global list, destroying it unlinks it, so
// the list runs from the newest object to the oldest. Main thread only.
#include "core/IntrusiveList.h"

class Periodic : public ListNode<Periodic, 0> {
public:
    Periodic();
    // A copy is another object with its own place at the head of the list.
    Periodic(const Periodic&);
    Periodic& operator=(const Periodic&) { return *this; }
    virtual ~Periodic();

    virtual void Update() = 0;

    // Calls Update on every listed object from the head (newest first). An object may
    // destroy itself or others, or create new ones, from its Update: a destroyed object
    // is not called afterwards, and one created during the walk waits for the next.
    static void UpdateAll();

    static IntrusiveList<Periodic, 0>& List();
};
