// Pattern lists and the two filter records built on them: what a text passes, and the
// filters' own editing.
#include <gtest/gtest.h>

#include "core/PatternList.h"
#include "meta/FilterArea.h"
#include "meta/StringFilter.h"

namespace {

TEST(PatternLists, AcceptExcludeAndEmptyPieces) {
    const struct {
        const char* patterns;
        const char* text;
        bool accepted;
        bool excluded;
    } cases[] = {
        {"", "anything", true, false},
        {"", "", true, false},
        {"*.wav", "step.WAV", true, false},       // letters compared without case
        {"*.wav;*.ogg", "step.ogg", true, false}, // any pattern
        {"*.wav;*.ogg", "step.mp3", false, false},
        {"*;-secret*", "secret_room", false, true}, // an exclusion rejects whatever else matched
        {"-secret*;*", "secret_room", false, true},
        {"-secret*", "room", false, false}, // exclusions only accept nothing
        {"a;", "", true, false},            // an empty piece matches the empty text only
        {"a;", "b", false, false},
        {"a;;b", "b", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.patterns << "\" on \"" << c.text << '"');
        bool excluded = !c.excluded;
        EXPECT_EQ(MatchPatternList(c.text, c.patterns, 1, &excluded), c.accepted);
        EXPECT_EQ(excluded, c.excluded);
    }
}

TEST(FilterAreas, EachTrimmedPieceJudgesAlone) {
    const struct {
        const char* area;
        const char* text;
        bool accepted;
    } cases[] = {
        {"", "anything", true},
        {"*.wav;", "step.ogg", true},       // the trailing piece is empty
        {"*.wav;;*.ogg", "step.mp3", true}, // so is the one between two ';'
        {"*.wav ; \t*.ogg\r\n", "step.ogg", true},
        {"*.wav;*.ogg", "step.mp3", false},
        {"-*.wav", "step.wav", false},
        {"-*.wav;*", "step.wav", true}, // an exclusion holds only in its own piece
        {"  ", "x", true},              // blanks trim to an empty piece
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.area << "\" on \"" << c.text << '"');
        FilterArea area;
        area.mText = c.area;
        EXPECT_EQ(area.Matches(c.text), c.accepted);
    }
    Set<String> pieces = SplitToStringSet(" b ;a;;b");
    EXPECT_EQ(std::vector<String>(pieces.begin(), pieces.end()), (std::vector<String>{"", "a", "b"}));
}

TEST(StringFilters, EmptyFiltersAcceptAndAddKeepsEmptyStringsOut) {
    StringFilter filter;
    EXPECT_TRUE(filter.Matches("anything"));
    filter.Add("");
    EXPECT_TRUE(filter.mFilterStrings.empty());

    // Only reachable through the set itself (a stored filter): the empty list accepts.
    StringFilter stored;
    stored.mFilterStrings.insert("");
    EXPECT_TRUE(stored.Matches("anything"));
    stored.mFilterStrings.insert("*.wav");
    EXPECT_TRUE(stored.Matches("anything"));
}

TEST(StringFilters, AnyListAcceptsAndRemoveCountsWhatItErased) {
    StringFilter filter;
    filter.Add("*.wav;-boss*");
    filter.Add("music/*");
    filter.Add("music/*");
    EXPECT_EQ(filter.mFilterStrings.size(), 2u);
    EXPECT_TRUE(filter.Matches("step.wav"));
    EXPECT_TRUE(filter.Matches("music/theme"));
    EXPECT_FALSE(filter.Matches("boss.wav")); // the exclusion rejects within its list
    EXPECT_FALSE(filter.Matches("step.ogg"));
    filter.Add("boss*");
    EXPECT_TRUE(filter.Matches("boss.wav")); // another list accepts it

    EXPECT_EQ(filter.Remove("music/*"), 1);
    EXPECT_EQ(filter.Remove("music/*"), 0);
    EXPECT_FALSE(filter.Matches("music/theme"));
}

} // namespace
