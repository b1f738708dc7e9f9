#include "Platform/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using plat::JsonValue;

TEST(Json, ParsedDocumentsWriteBackCompactAndInOrder) {
    const char* rows[] = {
        "{\"b\":1,\"a\":[true,false,null],\"c\":\"t\\\"x\"}",
        "[-9223372036854775807,0.5,\"\"]",
        "{\"same\":1,\"same\":2}",
        "3",
    };
    for (const char* text : rows) {
        JsonValue v;
        ASSERT_TRUE(plat::JsonParse(text, std::strlen(text), &v)) << text;
        std::string out;
        ASSERT_TRUE(plat::JsonWrite(v, &out));
        EXPECT_EQ(out, text);
    }
}

TEST(Json, NumbersKeepTheirKindAndTextAndFindTakesTheFirstKey) {
    JsonValue v;
    const char text[] = "{\"i\":12,\"d\":1.25,\"i\":13}";
    ASSERT_TRUE(plat::JsonParse(text, sizeof text - 1, &v));
    EXPECT_EQ(v.Find("i")->mType, JsonValue::eInteger);
    EXPECT_EQ(v.Find("i")->mInteger, 12);
    EXPECT_EQ(v.Find("d")->mType, JsonValue::eNumber);
    EXPECT_EQ(v.Find("d")->mNumber, 1.25);
    EXPECT_EQ(v.Find("missing"), nullptr);

    JsonValue n;
    n.mType = JsonValue::eNumber;
    n.mNumber = 0.1;
    n.mText = "0.100000001";
    std::string out;
    ASSERT_TRUE(plat::JsonWrite(n, &out));
    EXPECT_EQ(out, "0.100000001");
    n.mText.clear();
    n.mNumber = INFINITY;
    EXPECT_FALSE(plat::JsonWrite(n, &out));
}

TEST(Json, MalformedOrTooDeepTextFailsAndLeavesTheValue) {
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    const std::string rows[] = {"", "{", "{\"a\" 1}", "[1,]", "{} {}", "tru", "1e99999", deep};
    for (const std::string& text : rows) {
        JsonValue v;
        v.mType = JsonValue::eBool;
        EXPECT_FALSE(plat::JsonParse(text.data(), text.size(), &v)) << text.substr(0, 20);
        EXPECT_EQ(v.mType, JsonValue::eBool);
    }
    const std::string shallow = std::string(200, '[') + std::string(200, ']');
    JsonValue v;
    EXPECT_TRUE(plat::JsonParse(shallow.data(), shallow.size(), &v));
}
