// Letting go of kept-loaded resources: kept but no longer protected, or taken out of the
// cache altogether.
#include <gtest/gtest.h>

#include "resource/HandleRelease.h"
#include "resource/support/CacheFixture.h"

namespace {

using test::Note;

class HandleReleaseTest : public test::CacheFixture {
protected:
    // A note loaded from the game location, kept loaded and used this frame.
    Handle<Note> KeptNote(const char* name) {
        PutNote(name, 7);
        Handle<Note> handle{ResourceAddress(name)};
        EXPECT_NE(handle.GetObject(), nullptr);
        handle.GetHandleObjectInfo()->SetKeepLoaded(true);
        return handle;
    }
};

TEST_F(HandleReleaseTest, ReleaseKeepLoadedLeavesTheObjectButNoLongerProtectsIt) {
    for (int i = 0; i < 3; ++i) HandleObjectInfo::AdvanceCacheFrame();
    Handle<Note> kept = KeptNote("kept.note");
    HandleObjectInfo* record = kept.GetHandleObjectInfo();
    Note* object = kept.GetObject();
    ASSERT_GT(record->GetLastUseFrame(), 0);
    EXPECT_EQ(mCache->UnloadAllUnlocked(), 0) << "kept loaded, it is not unloaded";

    ReleaseKeepLoaded(kept);
    EXPECT_EQ(kept.GetHandleObjectInfo(), record);
    EXPECT_FALSE(record->HasFlags(HandleObjectInfo::KeepLoaded));
    EXPECT_TRUE(record->HasFlags(HandleObjectInfo::Loaded));
    EXPECT_EQ(record->GetObject(), object);
    EXPECT_EQ(record->GetLastUseFrame(), 0) << "the oldest record for the budget pass";
    EXPECT_EQ(mCache->UnloadAllUnlocked(), 1);
    EXPECT_EQ(record->GetObject(), nullptr);

    Handle<Note> empty;
    ReleaseKeepLoaded(empty);
    ReleaseAndRemoveHandle(empty);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST_F(HandleReleaseTest, ReleaseAndRemoveHandleEmptiesTheHandleAndTakesTheRecordOut) {
    Handle<Note> kept = KeptNote("gone.note");
    HandleBase watch(kept); // keeps the record itself alive to look at
    HandleObjectInfo* record = kept.GetHandleObjectInfo();
    const int32_t liveBefore = Note::sLive;
    ASSERT_TRUE(mCache->HasHandleObjectInfo(ResourceAddress("gone.note")));

    ReleaseAndRemoveHandle(kept);
    EXPECT_TRUE(kept.IsEmpty());
    EXPECT_FALSE(record->HasFlags(HandleObjectInfo::KeepLoaded));
    EXPECT_FALSE(record->HasFlags(HandleObjectInfo::InCache));
    EXPECT_EQ(record->GetObject(), nullptr);
    EXPECT_EQ(Note::sLive, liveBefore - 1) << "the object is unloaded";
    EXPECT_FALSE(mCache->HasHandleObjectInfo(ResourceAddress("gone.note")));

    // The name gives a new record that loads the resource again.
    Handle<Note> again{ResourceAddress("gone.note")};
    EXPECT_NE(again.GetHandleObjectInfo(), record);
    ASSERT_NE(again.GetObject(), nullptr);
    EXPECT_EQ(again->mValue, 7);
}

} // namespace
