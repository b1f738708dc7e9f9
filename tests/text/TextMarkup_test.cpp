// Markup spans of line texts: finding them, their contents, stripping them, and the
// preference that decides whether getters strip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resource/PropertySet.h"
#include "resource/ResourcePreferences.h"
#include "text/TextMarkup.h"

namespace {

std::vector<std::string> TextMarkupContents(const DCArray<String>& contents) {
    std::vector<std::string> out;
    for (const String& s : contents) out.emplace_back(s);
    return out;
}

std::vector<Range> TextMarkupSpans(const DCArray<Range>& ranges) { return {ranges.begin(), ranges.end()}; }

TEST(TextMarkup, SpansAndTheirContents) {
    struct Case {
        const char* text;
        const char* open;
        const char* close;
        std::vector<Range> spans;
        std::vector<std::string> contents;
    } cases[] = {
        {"a[b]c[d", "[", "]", {{1, 3}}, {"b"}},                // an unclosed span is not reported
        {"<X>hi</x>", "<x>", "</X>", {{0, 8}}, {"hi"}},        // letter case ignored
        {"[a[b]c]", "[", "]", {{0, 4}}, {"a[b"}},              // no nesting: the first close ends it
        {"[]", "[", "]", {{0, 1}}, {""}},
        {"x {pause 2} y {silent}", "{", "}", {{2, 10}, {14, 21}}, {"pause 2", "silent"}},
        {"plain text", "[", "]", {}, {}},
        {"", "[", "]", {}, {}},
        {"ab", "<>", ">", {}, {}},                              // "ab" holds no opening delimiter
        {"<>x", "<>", ">", {{0, 1}}, {""}},                     // the close may begin inside the open
        {"a[b]", "", "]", {}, {}},                              // an empty delimiter matches nothing
        {"a[b]", "[", "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Arrays that held something before the call are emptied first.
        DCArray<String> contents;
        contents.PushBack(String("stale"));
        DCArray<Range> ranges;
        ranges.PushBack(Range{7, 9});
        TextSplitByDelimiters(String(c.text), contents, c.open, c.close, &ranges);
        EXPECT_EQ(TextMarkupSpans(ranges), c.spans);
        EXPECT_EQ(TextMarkupContents(contents), c.contents);

        DCArray<Range> found;
        TextFindDelimitedRanges(c.text, found, c.open, c.close);
        EXPECT_EQ(TextMarkupSpans(found), c.spans);
    }
    // Without a range array the contents come alone.
    DCArray<String> contents;
    TextSplitByDelimiters(String("{a}{b}"), contents, "{", "}");
    EXPECT_EQ(TextMarkupContents(contents), (std::vector<std::string>{"a", "b"}));
}

TEST(TextMarkup, StrippingRemovesCommentsThenCommandsAndTrims) {
    struct Case {
        const char* text;
        const char* stripped;
    } cases[] = {
        {"[a] b {c} d", "b d"},
        {"  [x]  ", ""},
        {"Hello. [smiles] Goodbye", "Hello.  Goodbye"}, // two blanks after a '.'
        {"{laugh}\tWell\n", "Well"},
        {"no markup", "no markup"},
        {"[calm] Hello there. {waves}", "Hello there."},
    };
    for (const Case& c : cases) {
        String text(c.text);
        TextStripBracketed(text);
        EXPECT_EQ(std::string(text), c.stripped) << c.text;
    }
}

PropertySet* gTextMarkupPrefs = nullptr;
PropertySet* TextMarkupPrefs() { return gTextMarkupPrefs; }

TEST(TextMarkup, StrippingIsOnUnlessThePreferenceSaysFalse) {
    ResourcePreferences::SetGetter(nullptr);
    EXPECT_TRUE(IsStripDirectorsCommentsOn()); // no preferences at all
    PropertySet prefs;
    gTextMarkupPrefs = &prefs;
    ResourcePreferences::SetGetter(&TextMarkupPrefs);
    EXPECT_TRUE(IsStripDirectorsCommentsOn()); // missing
    prefs.SetKeyValue(Symbol(kStripDirectorsCommentsKey), false, true);
    EXPECT_FALSE(IsStripDirectorsCommentsOn());
    prefs.SetKeyValue(Symbol(kStripDirectorsCommentsKey), true, true);
    EXPECT_TRUE(IsStripDirectorsCommentsOn());
    ResourcePreferences::SetGetter(nullptr);
    gTextMarkupPrefs = nullptr;
    PropertySet::ProcessPendingChanges();
}

TEST(TextMarkup, RangeIsDescribedWithTwoIntMembers) {
    MetaClassDescription* d = GetMetaClassDescription<Range>();
    EXPECT_EQ(std::string(d->GetTypeName()), "Range");
    std::vector<std::string> members;
    for (MetaMemberDescription* m = d->GetFirstMember(); m; m = m->mpNextMember)
        members.push_back(std::string(m->mpName) + ":" + m->GetMemberClassDescription()->GetTypeName());
    EXPECT_EQ(members, (std::vector<std::string>{"min:int", "max:int"}));
    EXPECT_EQ(std::string(GetMetaClassDescription<DCArray<Range>>()->GetTypeName()), "DCArray<Range>");
}

} // namespace
