#pragma once
// ChoreDialogInstance: the dialog instance a chore instance is built for, handed from the
// dialog code through the chore's instance, agent instances and resources to the spoken
// lines, which tag their controllers with it. The graph runtime and the older dialog
// system number their instances apart, so the id goes with its system: a line takes it
// only when it is of the same system (a graph line, or an older line). Empty: no dialog.
#include <cstdint>

struct ChoreDialogInstance {
    enum class System : uint8_t { eNone, eGraph, eOlder };

    static ChoreDialogInstance Graph(int32_t id) { return {id, System::eGraph}; }
    static ChoreDialogInstance Older(int32_t id) { return {id, System::eOlder}; }

    // The id for a line of that system; -1 for a line of the other one, or without a dialog.
    int32_t IDFor(System line) const { return line == mSystem ? mID : -1; }

    int32_t mID = -1;
    System mSystem = System::eNone;
};
