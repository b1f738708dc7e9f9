#include <gtest/gtest.h>

#include <functional>

#include "core/String.h"
#include "core/WildcardMatch.h"

namespace {

struct EditCase {
    const char* what;
    std::function<String(String)> op;
    const char* in;
    const char* expected;
};

String Apply(const EditCase& c) { return c.op(String(c.in)); }

const EditCase kEdits[] = {
    // File name: '!' before '\' before '/', whichever comes last in the text.
    {"GetFileName", [](String s) { return s.GetFileName(); }, "a/b\\c!d", "d"},
    {"GetFileName", [](String s) { return s.GetFileName(); }, "dir\\sub/file.txt", "sub/file.txt"},
    {"GetFileName", [](String s) { return s.GetFileName(); }, "arch.qmarch!x\\y.lua", "x\\y.lua"},
    {"GetFileName", [](String s) { return s.GetFileName(); }, "dir/file", "file"},
    {"GetFileName", [](String s) { return s.GetFileName(); }, "plain", "plain"},
    {"GetFileName", [](String s) { return s.GetFileName(); }, "dir/", ""},
    {"GetDirectory", [](String s) { return s.GetDirectory(); }, "a\\b/c", "a\\"},
    {"GetDirectory", [](String s) { return s.GetDirectory(); }, "a/b/c", "a/b/"},
    {"GetDirectory", [](String s) { return s.GetDirectory(); }, "abc", ""},
    {"GetParentDirectoryName", [](String s) { return s.GetParentDirectoryName(); }, "a/b/c.txt", "b"},
    {"GetParentDirectoryName", [](String s) { return s.GetParentDirectoryName(); }, "a/b\\c", "b"},
    {"GetParentDirectoryName", [](String s) { return s.GetParentDirectoryName(); }, "top", "top"},
    {"GetExtension", [](String s) { return s.GetExtension(); }, "f.tar.gz", "gz"},
    {"GetExtension", [](String s) { return s.GetExtension(); }, "noext", ""},
    {"SetExtension", [](String s) { return s.SetExtension("lua"); }, "f.txt", "f.lua"},
    {"SetExtension", [](String s) { return s.SetExtension("lua"); }, "f", "f.lua"},
    {"SetExtension", [](String s) { return s.SetExtension(nullptr); }, "f.txt", "f."},
    {"RemoveExtension", [](String s) { return s.RemoveExtension(); }, "a.b.c", "a.b"},
    {"RemoveExtension", [](String s) { return s.RemoveExtension(); }, "abc", "abc"},
    {"ToForwardSlashes", [](String s) { return s.ToForwardSlashes(); }, "a\\b\\c", "a/b/c"},
    {"ToBackslashes", [](String s) { return s.ToBackslashes(); }, "a/b/c", "a\\b\\c"},
    // Case: ASCII letters only, bytes from 0x80 untouched.
    {"ToLower", [](String s) { return s.ToLower(); }, "AbC-\xC4", "abc-\xC4"},
    {"ToUpper", [](String s) { return s.ToUpper(); }, "abc-\xE4", "ABC-\xE4"},
    {"Trim", [](String s) { return s.Trim(); }, " \t\r\nab c \n", "ab c"},
    {"Trim", [](String s) { return s.Trim(); }, " \t ", ""},
    {"TrimTrailingNewlines", [](String s) { return s.TrimTrailingNewlines(); }, " x \r\n\n", " x "},
    {"TrimTrailingNewlines", [](String s) { return s.TrimTrailingNewlines(); }, "a\nb", "a\nb"},
    // Replacement scans on after what it inserted: no loop, no rescan.
    {"ReplaceAll", [](String s) { return s.ReplaceAll("a", "aa"); }, "aaa", "aaaaaa"},
    {"ReplaceAll", [](String s) { return s.ReplaceAll("aa", "a"); }, "aaaa", "aa"},
    {"ReplaceAll", [](String s) { return s.ReplaceAll(".", ""); }, "a.b.c", "abc"},
    {"ReplaceAll", [](String s) { return s.ReplaceAll("", "x"); }, "abc", "abc"},
    {"Erase", [](String s) { return s.Erase(3); }, "abcdef", "abc"},
    {"Erase", [](String s) { return s.Erase(99); }, "abc", "abc"},
    {"RemoveBracketed", [](String s) { return s.RemoveBracketed("[", "]", true); }, "Hello  [wave]  there", "Hello there"},
    {"RemoveBracketed", [](String s) { return s.RemoveBracketed("[", "]", true); }, "End. [x]   Next", "End.  Next"},
    {"RemoveBracketed", [](String s) { return s.RemoveBracketed("[", "]", true); }, "a[b]c[d]e", "ace"},
    {"RemoveBracketed", [](String s) { return s.RemoveBracketed("[", "]", true); }, "[a] b [c", " b [c"},
    {"RemoveBracketed", [](String s) { return s.RemoveBracketed("[", "]", false); }, "a [b] c", "a  c"},
    {"RemoveBracketed", [](String s) { return s.RemoveBracketed("{", "}", true); }, "x] {y} z", "x] z"},
    {"RemoveBracketed", [](String s) { return s.RemoveBracketed("[", "", true); }, "a [b] c", "a [b] c"},
    {"StringConcat", [](String s) { return StringConcat(s, ".prop"); }, "name", "name.prop"},
    {"StringConcat", [](String s) { return StringConcat(s, nullptr); }, "name", "name"},
};

TEST(String, EditsFollowTheTable) {
    for (const EditCase& c : kEdits) EXPECT_EQ(Apply(c), c.expected) << c.what << "(\"" << c.in << "\")";
}

struct TestCase {
    const char* what;
    std::function<bool(const String&, const char*)> test;
    const char* s;
    const char* arg;
    bool expected;
};

const TestCase kTests[] = {
    {"IsEqualNoCase", [](const String& s, const char* a) { return s.IsEqualNoCase(a); }, "Prefs.PROP", "prefs.prop", true},
    {"IsEqualNoCase", [](const String& s, const char* a) { return s.IsEqualNoCase(a); }, "abc", "abcd", false},
    {"IsEqualNoCase", [](const String& s, const char* a) { return s.IsEqualNoCase(a); }, "\xC4", "\xE4", false},
    {"StartsWith", [](const String& s, const char* a) { return s.StartsWith(a); }, "foobar", "foo", true},
    {"StartsWith", [](const String& s, const char* a) { return s.StartsWith(a); }, "foobar", "Foo", false},
    {"StartsWith", [](const String& s, const char* a) { return s.StartsWith(a); }, "foo", "foobar", false},
    {"EndsWith", [](const String& s, const char* a) { return s.EndsWith(a); }, "file.lua", ".lua", true},
    {"EndsWith", [](const String& s, const char* a) { return s.EndsWith(a); }, "lua", "file.lua", false},
    {"EndsWith", [](const String& s, const char* a) { return s.EndsWith(a); }, "file.LUA", ".lua", false},
};

TEST(String, PredicatesFollowTheTable) {
    for (const TestCase& c : kTests)
        EXPECT_EQ(c.test(String(c.s), c.arg), c.expected) << c.what << "(\"" << c.s << "\", \"" << c.arg << "\")";
}

TEST(String, RFindGivesTheLastPositionOrNpos) {
    EXPECT_EQ(String("a.b.c").RFind("."), 3u);
    EXPECT_EQ(String("abcabc").RFind("bc"), 4u);
    EXPECT_EQ(String("abc").RFind("x"), String::npos);
}

TEST(String, FormatGrowsBeyondItsFirstBuffer) {
    EXPECT_EQ(String::Format("%d-%s", 12, "x"), "12-x");
    const String longText(1000, 'q');
    EXPECT_EQ(String::Format("<%s>", longText.c_str()), "<" + longText + ">");
}

TEST(String, OrdersBytesAsUnsignedWithAPrefixFirst) {
    EXPECT_LT(String("abc"), String("abcd"));
    EXPECT_LT(String("z"), String("\xC0"));
    EXPECT_LT(String("B"), String("a"));
}

struct WildcardCase {
    const char* pattern;
    const char* text;
    bool expected;
};

const WildcardCase kWildcards[] = {
    {"*.lua", "Script.LUA", true},
    {"*.lua", "script.luac", false},
    {"a?c", "abc", true},
    {"a?c", "a.c", false}, // '?' never takes a '.'
    {"*", "", true},
    {"*", "a.b", true},
    {"", "", true},
    {"", "a", false},
    {"?", "", false},
    {"a***b", "axxb", true},
    {"a**b", "ab", true},
    {"*x*", "abc", false},
    {"*.*", "file.tar.gz", true},
    {"*b", "aab", true},
    {"a*b*c", "aXbYbZc", true},
    {"a*b*c", "aXbYbZ", false},
    {"resource_*.d?c", "Resource_1.DLC", true},
    {"123*", "12345678901234567890", true},
};

TEST(WildcardMatch, FollowsTheTable) {
    for (const WildcardCase& c : kWildcards) {
        EXPECT_EQ(WildcardMatch(c.pattern, c.text), c.expected) << c.pattern << " ~ " << c.text;
        EXPECT_EQ(String(c.pattern).WildcardMatch(c.text), c.expected) << c.pattern << " ~ " << c.text;
    }
}

TEST(WildcardMatch, StopsAtTheGivenEndAndTakesNullAsEmpty) {
    const char* text = "abc";
    EXPECT_TRUE(WildcardMatch("ab", text, text + 2));
    EXPECT_FALSE(WildcardMatch("abc", text, text + 2));
    EXPECT_TRUE(WildcardMatch(nullptr, ""));
    EXPECT_FALSE(WildcardMatch(nullptr, "a"));
    EXPECT_TRUE(WildcardMatch("*", nullptr));
}

} // namespace
