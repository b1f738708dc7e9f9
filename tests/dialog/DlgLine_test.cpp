// Line collections: lookup, clearing and the stored form.
#include <gtest/gtest.h>

#include <vector>

#include "dialog/DlgLine.h"
#include "meta/Meta.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MainSection.h"

namespace {

DlgLine DlgLineWith(int32_t id, uint32_t resID) {
    DlgLine line;
    line.miUniqueID = id;
    line.mLangResProxy = LanguageResProxy(resID);
    return line;
}

TEST(DlgLineEdgeCases, LookupClearAndRoundTrip) {
    DlgLineCollection lines;
    EXPECT_EQ(lines.miNextUniqueID, 1);
    EXPECT_EQ(lines.GetLine(0), nullptr); // empty
    lines.mLines[3] = DlgLineWith(lines.GetNextUniqueID(true), 300);
    lines.mLines[7] = DlgLineWith(lines.GetNextUniqueID(true), 700);
    for (int32_t key : {0, 4, 6, 8, -3}) EXPECT_EQ(lines.GetLine(key), nullptr) << key;
    ASSERT_NE(lines.GetLine(7), nullptr);
    EXPECT_EQ(lines.GetLine(7)->mLangResProxy.mID, 700u);

    // Stored: the generator, then the map; read back with the same keys, proxies and counter.
    lines.miNextUniqueID = 12;
    const std::vector<uint8_t> bytes = MainSectionOf(&lines, ::GetMetaClassDescription<DlgLineCollection>());
    DlgLineCollection back;
    ASSERT_EQ(ReadSection(&back, ::GetMetaClassDescription<DlgLineCollection>(), bytes), eMetaOp_Succeed);
    EXPECT_EQ(back.miNextUniqueID, 12);
    ASSERT_EQ(back.mLines.size(), 2u);
    for (auto [key, id, res] : {std::tuple{3, 1, 300u}, std::tuple{7, 2, 700u}}) {
        const DlgLine* line = back.GetLine(key);
        ASSERT_NE(line, nullptr) << key;
        EXPECT_EQ(line->miUniqueID, id);
        EXPECT_EQ(line->mLangResProxy.mID, res);
    }

    // A copy holds its own lines.
    DlgLineCollection copy(back);
    copy.GetLine(3)->mLangResProxy.mID = 1;
    EXPECT_EQ(back.GetLine(3)->mLangResProxy.mID, 300u);

    back.ClearLines();
    EXPECT_TRUE(back.mLines.empty());
    EXPECT_EQ(back.GetNextUniqueID(true), 1);
    EXPECT_EQ(DlgLine().miUniqueID, -1);
    EXPECT_EQ(DlgLine().mLangResProxy.mID, 0u);
}

TEST(DlgLineEdgeCases, HostileLineCountFailsTheRead) {
    // The generator's counter, then a map claiming four billion lines with none present.
    ByteBuilder section;
    section.Block(ByteBuilder().U32(4)).Block(ByteBuilder().U32(0xFFFFFFFFu));
    DlgLineCollection lines;
    EXPECT_EQ(ReadSection(&lines, ::GetMetaClassDescription<DlgLineCollection>(), section.Get()), eMetaOp_Fail);
    EXPECT_TRUE(lines.mLines.empty());
}

} // namespace
