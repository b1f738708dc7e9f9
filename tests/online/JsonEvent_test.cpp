// JSON as a flat sequence of events and the comparison of events.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "online/JsonEvent.h"

namespace {

class JsonEventList : public JsonEvent::Handler {
public:
    void OnEvent(const JsonEvent::Event& event) override { events.push_back(event); }
    std::vector<JsonEvent::Event> events;
};

using JsonEvent::Event;

TEST(JsonEventParse, DeliversEveryTokenInDocumentOrder) {
    const char text[] = "{\"a\":[1,2.5,true,null,\"x\"]}";
    JsonEventList list;
    ASSERT_TRUE(JsonEvent::Parse(text, sizeof text - 1, list));
    const std::vector<Event> expected = {
        Event::Of(JsonEvent::eMapStart), Event::Text(JsonEvent::eMapKey, String("a")),
        Event::Of(JsonEvent::eArrayStart), Event::Integer(1), Event::Double(2.5), Event::Boolean(true),
        Event::Of(JsonEvent::eNull), Event::Text(JsonEvent::eString, String("x")), Event::Of(JsonEvent::eArrayEnd),
        Event::Of(JsonEvent::eMapEnd)};
    ASSERT_EQ(list.events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(list.events[i].Equals(expected[i])) << i;
}

TEST(JsonEventParse, IntegersBeyond32BitsFailTheParse) {
    for (const char* text : {"[2147483648]", "[-2147483649]", "{\"k\":9223372036854775807}"}) {
        JsonEventList list;
        String error;
        EXPECT_FALSE(JsonEvent::Parse(text, std::strlen(text), list, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    for (const char* text : {"[2147483647]", "[-2147483648]"}) {
        JsonEventList list;
        ASSERT_TRUE(JsonEvent::Parse(text, std::strlen(text), list)) << text;
        EXPECT_EQ(list.events[1].mValue.mInteger, std::strtoll(text + 1, nullptr, 10));
    }
}

TEST(JsonEventParse, EqualsComparesKindThenValue) {
    struct Case {
        Event a, b;
        bool equal;
    };
    const Case cases[] = {
        {Event::Text(JsonEvent::eMapKey, String("a")), Event::Text(JsonEvent::eMapKey, String("a")), true},
        {Event::Text(JsonEvent::eMapKey, String("a")), Event::Text(JsonEvent::eString, String("a")), false},
        {Event::Text(JsonEvent::eString, String("a")), Event::Text(JsonEvent::eString, String("ab")), false},
        {Event::Text(JsonEvent::eString, String("a\0b", 3)), Event::Text(JsonEvent::eString, String("a\0c", 3)),
         false},
        {Event::Of(JsonEvent::eMapStart), Event::Of(JsonEvent::eMapStart), true},
        {Event::Of(JsonEvent::eMapStart), Event::Of(JsonEvent::eMapEnd), false},
        {Event::Integer(7), Event::Integer(7), true},
        {Event::Integer(7), Event::Double(7), false},
        {Event::Boolean(true), Event::Boolean(false), false},
        {Event::Double(NAN), Event::Double(NAN), false},
        {Event::Double(0.0), Event::Double(-0.0), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.Equals(c.b), c.equal) << c.a.mKind << " " << c.b.mKind;
        EXPECT_EQ(c.a.NotEquals(c.b), !c.equal);
    }
}

} // namespace

TEST(JsonEventParse, PiecesGiveTheEventsOfTheWholeAndAFailureSticks) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"{\"key\":[12345,-2.5e3,true,null,\"t\\u00e9xt\"], /* c */ \"b\":{}}", true},
        {"[1,2", false},        // incomplete: only Finish tells
        {"[1,]", false},
        {"[2147483648, 1]", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const size_t n = std::strlen(c.text);
        JsonEventList whole;
        EXPECT_EQ(JsonEvent::Parse(c.text, n, whole), c.ok);
        JsonEventList pieces;
        JsonEvent::StreamParser parser(pieces);
        bool fed = true;
        for (size_t i = 0; i < n; ++i) // one byte at a time splits every token somewhere
            fed = parser.Feed(c.text + i, 1) && fed;
        const bool finished = parser.Finish();
        EXPECT_EQ(fed && finished, c.ok);
        if (!c.ok) {
            EXPECT_FALSE(parser.Feed("1", 1)); // a failed parse stays failed
            EXPECT_FALSE(parser.Finish());
        }
        ASSERT_EQ(pieces.events.size(), whole.events.size());
        for (size_t i = 0; i < whole.events.size(); ++i)
            EXPECT_TRUE(pieces.events[i].Equals(whole.events[i])) << i;
    }
}
