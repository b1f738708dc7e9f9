#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "stream/ResourceAddress.h"
#include "stream/ResourceAddressResolver.h"

namespace {

// A container chain, nearest parent first: {{6, ""}, {2, "data.qmarch"}, {2, "///x/"}}.
using Chain = std::vector<std::pair<int32_t, const char*>>;

const ResourceAddress* InternChain(const Chain& chain) {
    const ResourceAddress* parent = nullptr;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        parent = ResourceAddress::Intern(ResourceAddress(Symbol(it->second), it->first, parent));
    return parent;
}

struct ParseCase {
    const char* text;
    int32_t defaultKind;
    int32_t kind;
    const char* name;
    Chain parent;
    const char* remainder = "";
};

// Every case from the address rules: plain names, absolute and drive paths, each scheme,
// archive members and the malformed texts that must give the empty address.
const ParseCase kParseCases[] = {
    {"", 1, 0, "", {}},
    {":x", 1, 0, "", {}},
    {"x:", 1, 0, "", {}},
    {"locator:a*b", 1, 0, "", {}},
    {"logical:User/x", 1, 0, "", {}},
    {"logical:<U>", 1, 0, "", {}},
    {"http:/x", 1, 0, "", {}},
    {"http://", 1, 0, "", {}},
    {"prefs.prop", 1, 1, "prefs.prop", {}},
    {"prefs.prop", 2, 2, "prefs.prop", {}},
    {"prefs.prop", 0, 0, "", {}},
    {"<User>/prefs.prop", 1, 1, "<User>/prefs.prop", {}},
    {"logical:<User>/prefs.prop", 1, 4, "prefs.prop", {{4, "<User>/"}}},
    {"logical:<User>/", 1, 4, "<User>/", {}},
    {"logical://<User>/saves/", 1, 4, "<User>/saves/", {}},
    {"logical:<User>//a.prop", 1, 0, "", {}},
    {"logical:<User>/a*.prop", 1, 0, "", {}},
    {"D:\\data\\", 1, 2, "///D:/data/", {}},
    {"D:\\data\\a.prop", 1, 2, "a.prop", {{2, "///D:/data/"}}},
    {"C:\\Program Files\\Game\\", 2, 2, "///C:/Program Files/Game/", {}},
    {"///D:/x/", 1, 2, "///D:/x/", {}},
    {"//server/share:/x/a.prop", 1, 2, "a.prop", {{2, "//server/share:/x/"}}},
    {"//a/b/c:/x/", 1, 0, "", {}},
    {"//:/x/", 1, 0, "", {}},
    {"/a//b/c.prop", 1, 2, "c.prop", {{2, "///a/b/"}}},
    {"D:/a//b/c.prop", 1, 0, "", {}},
    {"/x/y/b.prop", 1, 2, "b.prop", {{2, "///x/y/"}}},
    {"/x/y/b.prop", 2, 2, "b.prop", {{2, "///x/y/"}}},
    {"/x/y/", 1, 2, "///x/y/", {}},
    {"/x/y", 1, 2, "y", {{2, "///x/"}}},
    {"/", 1, 2, "///", {}},
    {"\\x\\y.prop", 1, 2, "y.prop", {{2, "///x/"}}},
    {"/x/a<b", 1, 0, "", {}},
    {"qmarch:/x/data.qmarch!a.prop", 1, 6, "a.prop", {{6, ""}, {2, "data.qmarch"}, {2, "///x/"}}},
    {"qmarch:/x/data.qmarch", 1, 6, "", {{2, "data.qmarch"}, {2, "///x/"}}},
    {"qmarch:/x/data.qmarch!", 1, 6, "", {{2, "data.qmarch"}, {2, "///x/"}}},
    {"qmarch:/x/o.qmarch!i.qmarch!a.prop", 1, 6, "i.qmarch", {{6, ""}, {2, "o.qmarch"}, {2, "///x/"}}, "a.prop"},
    {"qmarch:/x/o.qmarch!!a.prop", 1, 6, "", {{6, ""}, {2, "o.qmarch"}, {2, "///x/"}}},
    {"qmarch:data.qmarch!a.prop", 1, 6, "a.prop", {{6, ""}, {1, "data.qmarch"}}},
    {"bundle:/u/save.bundle!default.save", 1, 7, "default.save", {{7, ""}, {2, "save.bundle"}, {2, "///u/"}}},
    {"bundle:", 1, 0, "", {}},
    {"qmarch:/x/a*b", 1, 0, "", {}},
    {"qmarch:x*y", 1, 6, "", {{1, "x*y"}}}, // a plain name is taken without checks
    {"D:/x/data.qmarch!a.prop", 1, 0, "", {}},
    {"qmarch:D:/x/data.qmarch!a.prop", 1, 0, "", {}},
    {"qmcache:/prefs.prop", 1, 5, "prefs.prop", {}},
    {"Locator:x", 1, 1, "Locator:x", {}},
    {"Locator:x", 2, 2, "Locator:x", {}},
    {"Locator:x", 0, 0, "", {}},
    {"locator:x", 2, 1, "x", {}},
    {"locator:///x", 1, 1, "x", {}},
    {"memory:stream", 1, 10, "stream", {}},
    {"ps3save:slot", 1, 9, "slot", {}},
    {"file:/x/y.prop", 1, 2, "y.prop", {{2, "///x/"}}},
    {"file:///D:/x/y.prop", 1, 2, "y.prop", {{2, "///D:/x/"}}},
    {"file:D:/x/y.prop", 1, 2, "y.prop", {{2, "///D:/x/"}}},
    {"file:x/y", 1, 0, "", {}},
    {"file:a:b", 1, 0, "", {}},
    {"http://host/x", 1, 3, "//host/x", {}},
    {"winexe:game.exe", 1, 8, "game.exe", {}},
    {"winexe:game.exe!icon", 1, 8, "icon", {{8, "game.exe"}}},
    {"winexe:game.exe!icon!more", 1, 8, "icon", {{8, "game.exe"}}, "more"},
    {"a!b", 1, 1, "a", {}, "b"},
    {"D:x", 1, 1, "D:x", {}},
};

void ExpectParse(const ParseCase& c) {
    ResourceAddressString parsed;
    String remainder;
    ParseResourceAddress(c.text, c.defaultKind, parsed, remainder);
    EXPECT_EQ(parsed.mKind, c.kind);
    EXPECT_EQ(parsed.mName, c.name);
    EXPECT_EQ(parsed.mpParent, InternChain(c.parent));
    EXPECT_EQ(remainder, c.remainder);

    // The constructors give the same address and drop the remainder.
    const ResourceAddress hashed(c.text, c.defaultKind);
    if (c.kind == 0) {
        EXPECT_TRUE(hashed.IsEmpty());
        EXPECT_EQ(hashed, ResourceAddress::Empty());
    } else {
        EXPECT_EQ(hashed, ResourceAddress(Symbol(c.name), c.kind, InternChain(c.parent)));
    }
    EXPECT_EQ(ResourceAddressString(c.text, c.defaultKind), parsed);
}

} // namespace

TEST(ResourceAddressParse, EveryListedFormGivesItsKindNameAndParent) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" default " << c.defaultKind);
        ExpectParse(c);
    }
}

TEST(ResourceAddressParse, DefaultKindOfTheStringConstructorsIsLocator) {
    EXPECT_EQ(ResourceAddress(String("prefs.prop")), ResourceAddress(Symbol("prefs.prop"), 1));
    EXPECT_EQ(ResourceAddress("prefs.prop"), ResourceAddress(Symbol("prefs.prop")));
    EXPECT_EQ(ResourceAddressString(String("prefs.prop")).mKind, 1);
    ResourceAddress a;
    a = String("qmcache:x");
    EXPECT_EQ(a, ResourceAddress(Symbol("x"), 5));
    a = ResourceAddressString("memory:Y");
    EXPECT_EQ(a, ResourceAddress(Symbol("y"), 10));
    a.Clear();
    EXPECT_EQ(a, ResourceAddress::Empty());
    EXPECT_FALSE(ResourceAddress(ResourceAddress::Empty()).IsLocation());
}

TEST(ResourceAddressParse, NamesCompareWithoutCaseButTheStringFormKeepsIt) {
    EXPECT_EQ(ResourceAddress("D:\\data\\"), ResourceAddress("d:/DATA/"));
    EXPECT_EQ(ResourceAddress("/x/A.prop"), ResourceAddress("/X/a.PROP"));
    EXPECT_FALSE(ResourceAddressString("/x/A.prop") == ResourceAddressString("/x/a.prop"));
    // Scheme words are case-sensitive even though names are not.
    EXPECT_EQ(ResourceAddress("QMCACHE:x").GetKind(), 1);
}

TEST(ResourceAddressIntern, EqualContainersShareOneObject) {
    const ResourceAddress a("/x/y/a.prop");
    const ResourceAddress b("/x//y/b.prop");
    const ResourceAddress c("file:/X/Y/c.prop");
    ASSERT_NE(a.GetParent(), nullptr);
    EXPECT_EQ(a.GetParent(), b.GetParent());
    EXPECT_EQ(a.GetParent(), c.GetParent());
    EXPECT_EQ(*a.GetParent(), ResourceAddress("/x/y/"));

    const int32_t before = ResourceAddress::GetInternCount();
    const ResourceAddress* first = ResourceAddress::Intern(a);
    EXPECT_EQ(ResourceAddress::Intern(ResourceAddress("/x/y/A.PROP")), first);
    EXPECT_EQ(ResourceAddress::GetInternCount(), before + 1);
    EXPECT_EQ(*first, a);
    EXPECT_NE(first, &a);

    const ResourceAddress m1("qmarch:/x/d.qmarch!m1");
    const ResourceAddress m2("qmarch:/x/d.qmarch!m2");
    EXPECT_EQ(m1.GetParent(), m2.GetParent());
    EXPECT_EQ(m1.GetParent(), ResourceAddress::Intern(ResourceAddress("qmarch:/x/d.qmarch")));
}

TEST(ResourceAddressIntern, ReleaseCacheForgetsEveryEntryAndInterningStartsAfresh) {
    const ResourceAddress member("qmarch:/x/d.qmarch!m");
    ASSERT_GE(ResourceAddress::GetInternCount(), 3);
    ResourceAddress::ReleaseCache();
    EXPECT_EQ(ResourceAddress::GetInternCount(), 0);
    // Later parses build new chains that work as before.
    const ResourceAddress again("qmarch:/x/d.qmarch!m");
    EXPECT_EQ(ResourceAddress::GetInternCount(), 3);
    EXPECT_EQ(again.GetParent()->GetParent()->GetParent(), ResourceAddress::Intern(ResourceAddress("/x/")));
    ResourceAddress::ReleaseCache();
}

TEST(ResourceAddressText, SchemeWordAndDecimalNamesWithParentsInFront) {
    auto n = [](const char* text) { return String(Symbol(text).AsString()); };
    const String folder = "file:" + n("///x/y/");
    const String file = folder + n("b.prop");
    const String archiveFile = "file:" + n("///x/") + n("data.qmarch");
    const struct {
        const char* address;
        String text;
    } cases[] = {
        {"", ""},
        {"prefs.prop", "locator:" + n("prefs.prop")},
        {"qmcache:a", "qmcache:" + n("a")},
        {"ps3save:a", "ps3save:" + n("a")},
        {"memory:a", "memory:" + n("a")},
        {"/x/y/", folder},
        {"/x/y/b.prop", file},
        {"http://host/x", "http:" + n("//host/x")},
        {"logical:<User>/", "logical:" + n("<User>/")},
        {"logical:<User>/a.prop", "logical:" + n("<User>/") + n("a.prop")},
        {"qmarch:/x/data.qmarch", "qmarch:" + archiveFile},
        {"qmarch:/x/data.qmarch!a.prop", "qmarch:" + archiveFile + "!" + n("a.prop")},
        {"bundle:/x/data.qmarch!a.prop", "bundle:" + archiveFile + "!" + n("a.prop")},
        {"winexe:g.exe!icon", "winexe:" + n("g.exe") + "!" + n("icon")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(ResourceAddress(c.address).AsString(), c.text);
        EXPECT_EQ(ResourceAddressString(c.address).AsString(), c.text);
    }
    // A logical name inside a non-folder container is a member: "!" before it.
    const ResourceAddress* archive = ResourceAddress::Intern(ResourceAddress("qmarch:/x/data.qmarch"));
    EXPECT_EQ(ResourceAddress(Symbol("m"), 4, archive).AsString(), "qmarch:" + archiveFile + "!" + n("m"));
}

TEST(ResourceAddressOrder, KindThenUnsignedNameThenParent) {
    const ResourceAddress highName(Symbol(0xFFFFFFFFFFFFFFFFull), 1);
    const ResourceAddress lowName(Symbol(1), 1);
    EXPECT_TRUE(lowName < highName);
    EXPECT_FALSE(highName < lowName);
    EXPECT_TRUE(highName < ResourceAddress(Symbol(1), 2)); // kind first
    const ResourceAddress* p1 = ResourceAddress::Intern(ResourceAddress("/p1/"));
    const ResourceAddress* p2 = ResourceAddress::Intern(ResourceAddress("/p2/"));
    const ResourceAddress a(Symbol(5), 2, std::min(p1, p2));
    const ResourceAddress b(Symbol(5), 2, std::max(p1, p2));
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_FALSE(a < a);
    EXPECT_TRUE(ResourceAddress(Symbol(5), 2) < a); // no parent first
    EXPECT_EQ(ResourceAddressString("memory:a") < ResourceAddressString("/x/a"),
              ResourceAddress("memory:a") < ResourceAddress("/x/a"));
}

TEST(ResourceAddressDerived, ResourceNameLocationAndConcretePerKind) {
    const struct {
        const char* text;
        bool hasResourceName;
        bool location;
        bool concrete;
    } cases[] = {
        {"", true, false, true}, // kind 0: the (empty) stored name
        {"prefs.prop", true, false, false},
        {"/x/", false, true, true},
        {"/x/a", true, false, true},
        {"http://h/x", false, false, true},
        {"logical:<User>/", false, false, false},
        {"logical:<User>/a", true, false, false},
        {"qmcache:a", true, false, true},
        {"qmarch:/x/a.qmarch", false, true, true},
        {"qmarch:/x/a.qmarch!m", true, false, true},
        {"qmarch:a.qmarch!m", true, false, false},
        {"bundle:/x/a.bundle", false, true, true},
        {"winexe:g.exe", false, true, true},
        {"winexe:g.exe!m", true, false, true},
        {"ps3save:s", true, true, true},
        {"memory:s", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ResourceAddress a(c.text);
        EXPECT_EQ(a.GetResourceName(), c.hasResourceName ? a.GetName() : Symbol());
        EXPECT_EQ(a.IsLocation(), c.location);
        EXPECT_EQ(a.IsConcrete(), c.concrete);
        const ResourceAddressString s(c.text);
        EXPECT_EQ(s.GetResourceName(), c.hasResourceName ? s.mName : String());
    }
}

TEST(ResourceAddressDerived, ChildAndContainerAddresses) {
    const ResourceAddress folder("/x/y/");
    EXPECT_EQ(folder.MakeChildAddress(Symbol("b.prop")), ResourceAddress("/x/y/b.prop"));
    const ResourceAddressString child = folder.MakeChildAddress(String("B.prop"));
    EXPECT_EQ(child, ResourceAddressString(2, "B.prop", ResourceAddress::Intern(folder)));

    const ResourceAddress file("/x/data.qmarch");
    EXPECT_EQ(file.MakeChildAddress(Symbol("a")), ResourceAddress::Empty());
    EXPECT_EQ(file.MakeChildAddress(String("a")), ResourceAddressString());
    EXPECT_EQ(ResourceAddress("logical:<User>/").MakeChildAddress(Symbol("a")), ResourceAddress::Empty());

    const ResourceAddress archive = file.MakeContainerAddress(6);
    EXPECT_EQ(archive, ResourceAddress("qmarch:/x/data.qmarch"));
    EXPECT_TRUE(archive.IsLocation());
    EXPECT_EQ(archive.MakeChildAddress(Symbol("a.prop")), ResourceAddress("qmarch:/x/data.qmarch!a.prop"));
    EXPECT_EQ(file.MakeContainerAddress(7), ResourceAddress("bundle:/x/data.qmarch"));
    EXPECT_EQ(ResourceAddress().MakeContainerAddress(6), ResourceAddress::Empty());

    const ResourceAddress program("winexe:g.exe");
    EXPECT_EQ(program.MakeChildAddress(Symbol("icon")), ResourceAddress("winexe:g.exe!icon"));
}

TEST(ResourceAddressDerived, FromKindAndNameKeepsOnlyTheKindAsked) {
    const struct {
        int32_t kind;
        const char* text;
        const char* expected; // parsed with the default kind; "" for the empty address
    } cases[] = {
        {0, "prefs.prop", "prefs.prop"},
        {0, "/x/a.prop", "/x/a.prop"},
        {1, "a.prop", "locator:a.prop"},
        {1, "/x/a.prop", ""},
        {2, "/x/a.prop", "/x/a.prop"},
        {2, "D:/x/", "D:/x/"},
        {2, "a.prop", ""},
        {3, "//host/x", "http://host/x"},
        {4, "<User>/a.prop", "logical:<User>/a.prop"},
        {5, "a", "qmcache:a"},
        {6, "/x/a.qmarch", "qmarch:/x/a.qmarch"},
        {6, "/x/a.qmarch!m", "qmarch:/x/a.qmarch!m"},
        {7, "/x/a.bundle!m", "bundle:/x/a.bundle!m"},
        {8, "g.exe", "winexe:g.exe"},
        {9, "s", "ps3save:s"},
        {10, "m", "memory:m"},
        {-1, "a", ""},
        {11, "a", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.text);
        EXPECT_EQ(ResourceAddress::FromKindAndName(c.kind, c.text, false), ResourceAddress(c.expected));
    }
}

namespace {

// Stands in for the location registries: one folder holds "prefs.prop", and the logical
// name "<User>/" is registered for the user folder.
class FakeRegistries : public ResourceAddressResolver {
public:
    ResourceAddress FindResourceLocation(const Symbol& name) override {
        ++mLookups;
        return name == Symbol("prefs.prop") ? ResourceAddress("/game/data/") : ResourceAddress();
    }
    ResourceAddress FindConcreteLocationByName(const Symbol& name) override {
        ++mLookups;
        return name == Symbol("<User>/") ? ResourceAddress("/home/u/") : ResourceAddress();
    }
    int mLookups = 0;
};

class ResourceAddressResolve : public testing::Test {
protected:
    void SetUp() override { EXPECT_EQ(ResourceAddressResolver::Set(&mFake), nullptr); }
    void TearDown() override { EXPECT_EQ(ResourceAddressResolver::Set(nullptr), &mFake); }
    FakeRegistries mFake;
};

} // namespace

TEST_F(ResourceAddressResolve, PlainAndLogicalNamesFindTheirLocations) {
    const struct {
        const char* address;
        const char* resolved; // "" = the empty address
        const char* location; // "" = the static empty address
    } cases[] = {
        {"prefs.prop", "/game/data/prefs.prop", "/game/data/"},
        {"missing.prop", "", ""},
        {"logical:<User>/", "/home/u/", "/home/u/"},
        {"logical:<User>/save.prop", "/home/u/save.prop", "/home/u/"},
        {"logical:<Other>/save.prop", "", ""},
        {"qmarch:logical:<User>/a.qmarch!m", "qmarch:/home/u/a.qmarch!m", "qmarch:/home/u/a.qmarch"},
        {"qmcache:prefs.prop", "qmcache:prefs.prop", ""},
        {"/x/a.prop", "/x/a.prop", "/x/"},
        {"qmarch:/x/a.qmarch!m", "qmarch:/x/a.qmarch!m", "qmarch:/x/a.qmarch"},
        {"/x/", "/x/", "/x/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const ResourceAddress a(c.address);
        const ResourceAddress resolved = a.Resolve();
        EXPECT_EQ(resolved, ResourceAddress(c.resolved));
        EXPECT_TRUE(resolved.IsConcrete());
        const ResourceAddress* location = a.GetResolvedLocation();
        if (*c.location)
            EXPECT_EQ(location, ResourceAddress::Intern(ResourceAddress(c.location)));
        else
            EXPECT_EQ(location, &ResourceAddress::Empty());
        EXPECT_EQ(ResourceAddressString(c.address).GetResolvedLocation(), location);
    }
}

TEST_F(ResourceAddressResolve, ConcreteAddressesNeverAskTheRegistries) {
    for (const char* text : {"qmcache:a", "memory:a", "ps3save:a", "/x/a", "qmarch:/x/a.qmarch!m", "http://h/x"}) {
        const ResourceAddress a(text);
        EXPECT_EQ(a.Resolve(), a) << text;
    }
    EXPECT_EQ(mFake.mLookups, 0);
}

TEST_F(ResourceAddressResolve, FromKindAndNameResolvesWhenAsked) {
    EXPECT_EQ(ResourceAddress::FromKindAndName(1, "prefs.prop", true), ResourceAddress("/game/data/prefs.prop"));
    EXPECT_EQ(ResourceAddress::FromKindAndName(4, "<User>/a", true), ResourceAddress("/home/u/a"));
    EXPECT_EQ(ResourceAddress::FromKindAndName(1, "prefs.prop", false), ResourceAddress("prefs.prop"));
    EXPECT_EQ(ResourceAddress::FromKindAndName(1, "missing", true), ResourceAddress::Empty());
}

TEST(ResourceAddressResolveDefault, WithoutRegistriesNamesResolveToNothing) {
    EXPECT_EQ(ResourceAddress("prefs.prop").Resolve(), ResourceAddress::Empty());
    EXPECT_EQ(ResourceAddress("logical:<User>/a").Resolve(), ResourceAddress::Empty());
    EXPECT_EQ(ResourceAddress("prefs.prop").GetResolvedLocation(), &ResourceAddress::Empty());
    EXPECT_EQ(ResourceAddress("/x/a").Resolve(), ResourceAddress("/x/a"));
}
