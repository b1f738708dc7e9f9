#include <gtest/gtest.h>

#include "core/UID.h"

TEST(UID, GeneratorHandsOutIdsFromOneAndWrapsBeforeTheUnsetMarker) {
    struct Row {
        int32_t counter;
        bool advance;
        int32_t id;
        int32_t counterAfter;
    };
    const Row rows[] = {
        {1, true, 1, 2},
        {1, false, 1, 1},
        {2147483646, true, 2147483646, 1}, // wraps at once: the counter never holds the marker
        {2147483647, true, 1, 2},   // the unset marker is never handed out
        {2147483647, false, 1, 1},
        {-1, true, 1, 2},           // nor the invalid id
        {0, true, 1, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.counter);
        UID::Generator g;
        g.miNextUniqueID = row.counter;
        EXPECT_EQ(g.GetNextUniqueID(row.advance), row.id);
        EXPECT_EQ(g.miNextUniqueID, row.counterAfter);
    }
    UID::Generator g;
    EXPECT_EQ(g.miNextUniqueID, 1);
    g.miNextUniqueID = 2147483646;
    EXPECT_EQ(g.GetNextUniqueID(true), 2147483646);
    EXPECT_EQ(g.GetNextUniqueID(true), 1);
    EXPECT_EQ(UID::Generator::InvalidID(), -1);
}

// A counter is stored as its value and read back as it was stored: whatever value a
// generator reaches, the ids after a save and a load are those it would have handed out.
TEST(UID, CountersHandOutTheSameIdsAfterASaveAndALoad) {
    for (int32_t start : {1, 2, 1000, 2147483645, 2147483646}) {
        UID::Generator kept;
        kept.miNextUniqueID = start;
        for (int step = 0; step < 3; ++step) {
            UID::Generator stored;
            stored.miNextUniqueID = kept.miNextUniqueID; // the value a write and a read carry
            EXPECT_EQ(stored.GetNextUniqueID(true), kept.GetNextUniqueID(true)) << start << " step " << step;
            EXPECT_NE(kept.miNextUniqueID, UID::Generator::kUnsetID) << start << " step " << step;
        }
    }
}

TEST(UID, OwnerTakesTheNextIdOrStaysInvalid) {
    UID::Generator g;
    UID::Owner none;
    EXPECT_EQ(none.miUniqueID, UID::Generator::InvalidID());
    UID::Owner a(g), b(g);
    EXPECT_EQ(a.miUniqueID, 1);
    EXPECT_EQ(b.miUniqueID, 2);
    EXPECT_EQ(g.miNextUniqueID, 3);
}

TEST(UID, ResetStartsAgainAndValidIdsAreThoseHandedOut) {
    UID::Generator g;
    for (int i = 0; i < 3; ++i) g.GetNextUniqueID(true);
    struct Row {
        int32_t id;
        bool valid;
    };
    for (const Row& r : {Row{0, false}, Row{1, true}, Row{3, true}, Row{4, false}, Row{-1, false}})
        EXPECT_EQ(g.IsValidID(r.id), r.valid) << r.id;
    g.Reset();
    EXPECT_FALSE(g.IsValidID(1));
    EXPECT_EQ(g.GetNextUniqueID(true), 1);
    EXPECT_TRUE(g.IsValidID(1));
}

TEST(UID, KeepAboveRaisesTheCounterPastAnIdReadBack) {
    struct Row {
        int32_t counter;
        int32_t id;
        int32_t counterAfter;
    };
    const Row rows[] = {
        {2, 7, 8},
        {5, 5, 6},
        {9, 3, 9},                   // already above
        {3, 0, 3},                   // not an id
        {3, -1, 3},
        {2147483647, 4, 5},          // an unset counter would restart below the id
        {-6, 4, 5},
        {1, 2147483646, 1},          // the next id wraps to 1
        {1, 2147483647, 1},          // the unset marker is no id
    };
    for (const Row& row : rows) {
        UID::Generator g;
        g.miNextUniqueID = row.counter;
        g.KeepAbove(row.id);
        EXPECT_EQ(g.miNextUniqueID, row.counterAfter) << row.counter << ", " << row.id;
    }
}
