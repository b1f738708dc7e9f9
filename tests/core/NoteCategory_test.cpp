#include <gtest/gtest.h>

#include "core/NoteCategory.h"

namespace {

class NoteCategoryTest : public ::testing::Test {
protected:
    void SetUp() override { ClearNoteCategories(); }
    void TearDown() override { ClearNoteCategories(); }
};

TEST_F(NoteCategoryTest, ANameIsRegisteredOnceWhateverItsCase) {
    ASSERT_TRUE(AddNoteCategory("Plot", Color(1, 0, 0, 1)));
    EXPECT_FALSE(AddNoteCategory("PLOT", Color(0, 1, 0, 1)));
    EXPECT_FALSE(AddNoteCategory("plot", Color(0, 0, 1, 1)));
    ASSERT_EQ(GetNoteCategoryCount(), 1u);
    const NoteCategory* plot = FindNoteCategoryByName("pLoT");
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->mName, "Plot") << "the first registration is kept";
    EXPECT_EQ(plot->mColor, Color(1, 0, 0, 1));
}

TEST_F(NoteCategoryTest, EachCategoryTakesTheNextIdAndAClearEmptiesTheRegistry) {
    ASSERT_TRUE(AddNoteCategory("Plot", Color()));
    ASSERT_TRUE(AddNoteCategory("Jokes", Color()));
    const int32_t plot = FindNoteCategoryByName("Plot")->GetUniqueID();
    const int32_t jokes = FindNoteCategoryByName("Jokes")->GetUniqueID();
    EXPECT_EQ(jokes, plot + 1);
    EXPECT_EQ(FindNoteCategoryByID(jokes)->mName, "Jokes");
    EXPECT_EQ(FindNoteCategoryByID(jokes + 1), nullptr);

    ClearNoteCategories();
    EXPECT_EQ(GetNoteCategoryCount(), 0u);
    EXPECT_EQ(FindNoteCategoryByName("Plot"), nullptr);
    ASSERT_TRUE(AddNoteCategory("Plot", Color()));
}

} // namespace
