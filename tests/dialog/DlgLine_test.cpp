// Line collections: lookup, clearing and the stored form.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "dialog/DlgLine.h"
#include "meta/Meta.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MainSection.h"
#include "scene/support/SceneStreams.h"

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

TEST(DlgLineEdgeCases, ReadKeepsTheCounterAboveEveryKey) {
    // A collection stored with a counter at or below one of its keys: after either read the
    // next id handed out names no line held.
    struct Row {
        const char* what;
        int32_t stored;
        std::vector<int32_t> keys;
        int32_t counter; // after the read
    };
    const Row rows[] = {
        {"key above the counter", 2, {1, 7}, 8},
        {"key equal to the counter", 5, {5}, 6},
        {"counter above every key", 12, {3, 7}, 12},
        {"keys below 1 never raise it", 3, {-4, 0, 2}, 3},
        {"highest id: the next id wraps to 1", 1, {2147483646}, 1},
    };
    MetaClassDescription* desc = ::GetMetaClassDescription<DlgLineCollection>();
    for (const Row& row : rows) {
        DlgLineCollection source;
        source.miNextUniqueID = row.stored;
        for (int32_t key : row.keys) source.mLines[key] = DlgLineWith(key, uint32_t(key) * 10);
        DlgLineCollection binary;
        EXPECT_EQ(ReadSection(&binary, desc, MainSectionOf(&source, desc)), eMetaOp_Succeed) << row.what;
        DlgLineCollection json;
        scenetest::JsonRoundTrip(&source, &json, desc);
        for (auto [stream, back] : {std::pair{"binary", &binary}, std::pair{"JSON", &json}}) {
            EXPECT_EQ(back->miNextUniqueID, row.counter) << row.what << ", " << stream;
            EXPECT_EQ(back->mLines.size(), row.keys.size()) << row.what << ", " << stream;
            const int32_t next = back->GetNextUniqueID(true);
            EXPECT_EQ(back->GetLine(next), nullptr) << row.what << ", " << stream << ": id " << next << " reused";
        }
    }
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
