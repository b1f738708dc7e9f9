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

namespace {

// Records every event as a short token; cancels at the token named by stopAt.
class JsonEventRecorder : public plat::JsonEventSink {
public:
    bool OnNull() override { return Add("null"); }
    bool OnBool(bool b) override { return Add(b ? "true" : "false"); }
    bool OnInteger(int64_t i) override { return Add("i" + std::to_string(i)); }
    bool OnDouble(double d) override { return Add("d" + std::to_string(d)); }
    bool OnNumber(std::string_view t) override { return Add("n" + std::string(t)); }
    bool OnString(std::string_view t) override { return Add("s" + std::string(t)); }
    bool OnStartMap() override { return Add("{"); }
    bool OnKey(std::string_view t) override { return Add("k" + std::string(t)); }
    bool OnEndMap() override { return Add("}"); }
    bool OnStartArray() override { return Add("["); }
    bool OnEndArray() override { return Add("]"); }
    bool Add(const std::string& token) {
        seen += token + " ";
        return token != stopAt;
    }
    std::string seen, stopAt = "-";
};

} // namespace

TEST(Json, EventParsesStreamTokensWithCommentsAndCheckedText) {
    struct Case {
        const char* text;
        bool numbersAsText, ok;
        const char* seen;
    };
    const Case cases[] = {
        {"{\"a\":[1,2.5,true,null,\"x\"]} /* trailing */", false, true, "{ ka [ i1 d2.500000 true null sx ] } "},
        {"[1e2, -0, 9223372036854775808]", true, true, "[ n1e2 n-0 n9223372036854775808 ] "},
        {"// line\n[\"\\u00e9\"]", false, true, "[ s\xc3\xa9 ] "},
        {"[\"\xff\"]", false, false, "[ "}, // not UTF-8
        {"[1,2", false, false, "[ i1 i2 "},
        {"", false, false, ""},
        {"[1] 2", false, false, "[ i1 ] "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JsonEventRecorder sink;
        std::string error;
        EXPECT_EQ(plat::JsonParseEvents(c.text, std::strlen(c.text), sink, c.numbersAsText, &error), c.ok);
        EXPECT_EQ(sink.seen, c.seen);
        EXPECT_EQ(error.empty(), c.ok) << error;
    }
    // a sink that answers false stops the parse there, as an error
    JsonEventRecorder sink;
    sink.stopAt = "i2";
    std::string error;
    EXPECT_FALSE(plat::JsonParseEvents("[1,2,3]", 7, sink, false, &error));
    EXPECT_EQ(sink.seen, "[ i1 i2 ");
    EXPECT_FALSE(error.empty());

    // nesting past the bound cancels; a megabyte of '[' ends there, not at the end of the text
    for (int depth : {3, 4}) {
        JsonEventRecorder nested;
        const std::string text = std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
        EXPECT_EQ(plat::JsonParseEvents(text.data(), text.size(), nested, false, nullptr, 3), depth == 3) << depth;
    }
    JsonEventRecorder flood;
    const std::string open(1u << 20, '[');
    EXPECT_FALSE(plat::JsonParseEvents(open.data(), open.size(), flood, false, nullptr));
    EXPECT_EQ(flood.seen.size(), 256u * 2);
}
