// Records the chore layer carries for playback and acting: acting-command contexts and the
// load entries of chore agent instances.
#include <gtest/gtest.h>

#include "anim/PlaybackController.h"
#include "chore/ActingCommandSequence.h"
#include "chore/ChoreAgentInst.h"
#include "meta/DCArray.h"
#include "support/SelfAssign.h"

TEST(ChoreRecordsTest, ActingContextsCopyTheirSequencePointerWithoutOwningIt) {
    int sequence = 42;
    ActingCommandSequence::Context a;
    a.mParams["pausetime"] = "0.5";
    a.mActorName = "GUARD";
    a.mpSequenceData = &sequence;
    a.mStartTime = 1.5f;
    {
        ActingCommandSequence::Context copy(a);
        EXPECT_EQ(copy.mpSequenceData, &sequence);
        EXPECT_EQ(copy.mParams.at("pausetime"), "0.5");
        ActingCommandSequence::Context assigned;
        assigned.mParams["stale"] = "1";
        assigned = a;
        EXPECT_EQ(assigned.mParams.size(), 1u);
        EXPECT_EQ(assigned.mStartTime, 1.5f);
        test::AssignToItself(assigned);
        EXPECT_EQ(assigned.mParams.size(), 1u);
    }
    EXPECT_EQ(sequence, 42);
    EXPECT_EQ(a.mpSequenceData, &sequence);

    // Clearing keeps the storage, also for an empty array.
    DCArray<ActingCommandSequence::Context> list;
    ASSERT_TRUE(list.Reserve(4));
    list.ClearElements();
    EXPECT_EQ(list.GetSize(), 0);
    EXPECT_EQ(list.GetCapacity(), 4);
    list.PushBack(a);
    list.PushBack(a);
    list.ClearElements();
    EXPECT_EQ(list.GetSize(), 0);
    EXPECT_EQ(list.GetCapacity(), 4);
}

TEST(ChoreRecordsTest, ALoadEntryCopyCountsItsController) {
    Ptr<PlaybackController> controller(new PlaybackController);
    ChoreAgentInst::ResourceLoadEntry entry;
    entry.mpController = controller;
    entry.mStartTime = 2.0f;
    const int32_t count = controller->GetRefCount();
    {
        ChoreAgentInst::ResourceLoadEntry copy(entry);
        EXPECT_EQ(controller->GetRefCount(), count + 1);
        EXPECT_EQ(copy.mStartTime, 2.0f);
    }
    EXPECT_EQ(controller->GetRefCount(), count);
    ChoreAgentInst::ResourceLoadEntry empty;
    ChoreAgentInst::ResourceLoadEntry emptyCopy(empty);
    EXPECT_EQ(emptyCopy.mpController, nullptr);
    entry.mpController = nullptr;
    controller = nullptr;
    PlaybackController::CollectReleased();
}
