// The language table, name lookups, LocalizeInfo's match score and the game language kept
// in the preferences key "Game Language".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meta/MethodOptimizedImpl.h"
#include "resource/HandleObjectInfo.h"
#include "resource/PropertySet.h"
#include "resource/ResourcePatchSet.h"
#include "resource/ResourcePreferences.h"
#include "text/Languages.h"
#include "text/LocalizationRegistry.h"
#include "text/LocalizeInfo.h"

namespace {

TEST(Languages, TableHoldsTheFifteenNamesByIdAndNothingElse) {
    const std::vector<std::string> names = {
        "english", "german",    "french", "italian",   "japanese",       "korean",
        "polish",  "russian",   "czech",  "spanish",   "portuguese",     "dutch",
        "hungarian", "simple chinese", "traditional chinese",
    };
    ASSERT_EQ(int(names.size()), kLanguageLastId);
    for (int32_t id = kLanguageFirstId; id <= kLanguageLastId; ++id) {
        EXPECT_EQ(LanguageNameFromId(id), names[id - 1]) << id;
        EXPECT_EQ(LanguageIdFromName(Symbol(names[id - 1].c_str())), id) << names[id - 1];
    }
    for (int32_t id : {0, -1, 16, 255}) EXPECT_TRUE(LanguageNameFromId(id).empty()) << id;
}

TEST(Languages, NameLookupIgnoresCaseAndGivesZeroForUnknownNames) {
    struct Case {
        const char* name;
        int32_t id;
    };
    const Case cases[] = {
        {"English", 1},        {"ENGLISH", 1},  {"Simple Chinese", 14}, {"Traditional CHINESE", 15},
        {"chinese", 0},        {"", 0},         {"english ", 0},        {"klingon", 0},
        {"simplechinese", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(LanguageIdFromName(Symbol(c.name)), c.id) << '"' << c.name << '"';
    EXPECT_EQ(LanguageIdFromName(Symbol()), 0);
}

LocalizeInfo Info(int32_t language, std::initializer_list<int32_t> flagIndices) {
    LocalizeInfo info;
    info.mFlags = uint32_t(language);
    for (int32_t k : flagIndices) info.mFlags |= LocalizationRegistry::FlagBit(k);
    return info;
}

TEST(LocalizeInfo, MatchScoreCountsLanguageThenAllCandidateFlagsWhenOneIsShared) {
    constexpr int32_t a = 0, b = 1, c = 2;
    struct Case {
        LocalizeInfo candidate, wanted;
        int32_t score;
    };
    const Case cases[] = {
        {Info(1, {a, b}), Info(1, {a}), 102},       // every candidate flag counts, not just the shared one
        {Info(1, {a, b}), Info(2, {c}), 0},         // other language, nothing shared
        {Info(1, {a, b}), Info(1, {}), 100},        // flags add only with one in common
        {Info(1, {a, b}), Info(2, {b}), 2},         // a shared flag counts without the language
        {Info(1, {}), Info(1, {a}), 100},           // a bare candidate gets no flag points
        {Info(0, {}), Info(0, {}), 100},            // both without a language are equal
        {Info(0, {23}), Info(0, {23}), 101},        // the highest flag bit
        {Info(3, {0, 5, 23}), Info(3, {5}), 103},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.candidate.MatchScore(k.wanted), k.score)
            << std::hex << k.candidate.mFlags << " wanted " << k.wanted.mFlags;
    }
}

TEST(LocalizeInfo, DefaultIsZeroAndEqualityComparesAllBits) {
    EXPECT_EQ(LocalizeInfo().mFlags, 0u);
    EXPECT_EQ(Info(1, {0}), Info(1, {0}));
    EXPECT_NE(Info(1, {0}), Info(1, {}));
    EXPECT_NE(Info(1, {0}), Info(2, {0}));
}

PropertySet* gPrefs = nullptr;
PropertySet* Prefs() { return gPrefs; }
const Symbol kKey(kGameLanguageKey);

struct Listener {
    std::vector<std::string> names;
    void OnName(const String& v) { names.push_back(v); }
};

class GameLanguage : public ::testing::Test {
protected:
    void SetUp() override {
        gPrefs = &mPrefs;
        ResourcePreferences::SetGetter(&Prefs);
    }
    void TearDown() override {
        ResourcePreferences::SetGetter(nullptr);
        gPrefs = nullptr;
        ResourcePatchSet::DeleteAll();
        PropertySet::ProcessPendingChanges();
        HandleObjectInfo::DestroyUnreferenced();
    }
    static void MakePatchSet(const char* name) { (new ResourcePatchSet())->SetName(Symbol(name)); }
    std::string Stored() {
        String s;
        return mPrefs.GetKeyValue(kKey, s, false) ? std::string(s) : std::string("<missing>");
    }

    PropertySet mPrefs;
};

TEST_F(GameLanguage, GetReadsOwnKeyThenParentsAndIsEmptyOtherwise) {
    EXPECT_EQ(GetGameLanguageName(), "");
    PropertySet defaults;
    defaults.SetKeyValue(kKey, String("french"), true);
    mPrefs.AddParent(defaults.GetOwnerHandle(), false);
    EXPECT_EQ(GetGameLanguageName(), "french");
    mPrefs.SetKeyValue(kKey, String("german"), true);
    EXPECT_EQ(GetGameLanguageName(), "german");
    // A value of another type is no name.
    mPrefs.RemoveKey(kKey);
    mPrefs.SetKeyValue(kKey, int32_t(2), true);
    EXPECT_EQ(GetGameLanguageName(), "");
    mPrefs.ClearParents();
    ResourcePreferences::SetGetter(nullptr);
    EXPECT_EQ(GetGameLanguageName(), "");
}

TEST_F(GameLanguage, SetStoresTheLowerCasedNameOnlyWhenAPatchSetHasIt) {
    SetGameLanguageName(String("Klingon"));
    EXPECT_EQ(Stored(), "english");

    MakePatchSet("german");
    SetGameLanguageName(String("German"));
    EXPECT_EQ(Stored(), "german");
    EXPECT_EQ(GetGameLanguageName(), "german");
}

TEST_F(GameLanguage, SetWithTheCurrentNameInAnotherCaseStoresNothing) {
    MakePatchSet("german");
    SetGameLanguageName(String("german"));
    PropertySet::ProcessPendingChanges();
    Listener l;
    mPrefs.AddKeyCallback(kKey, MakeMethodCallback(&l, &Listener::OnName));

    SetGameLanguageName(String("GERMAN"));
    PropertySet::ProcessPendingChanges();
    EXPECT_TRUE(l.names.empty());
    EXPECT_EQ(Stored(), "german");

    // A real change runs the key's callbacks.
    SetGameLanguageName(String("french"));
    PropertySet::ProcessPendingChanges();
    EXPECT_EQ(l.names, std::vector<std::string>{"english"});
    EXPECT_EQ(Stored(), "english");
}

TEST_F(GameLanguage, SetWritesTheOwnKeyOverAParentDefault) {
    PropertySet defaults;
    defaults.SetKeyValue(kKey, String("english"), true);
    mPrefs.AddParent(defaults.GetOwnerHandle(), false);
    MakePatchSet("italian");
    SetGameLanguageName(String("Italian"));
    EXPECT_EQ(Stored(), "italian");
    String parentValue;
    ASSERT_TRUE(defaults.GetKeyValue(kKey, parentValue, false));
    EXPECT_EQ(parentValue, "english");
    mPrefs.ClearParents();
}

TEST_F(GameLanguage, SetWithoutPreferencesDoesNothing) {
    ResourcePreferences::SetGetter(nullptr);
    SetGameLanguageName(String("english"));
    EXPECT_EQ(Stored(), "<missing>");
}

TEST_F(GameLanguage, CurrentLanguageKeyHasTheIdAndNoFlags) {
    LocalizeInfo info = Info(3, {0, 4});
    info.SetCurrentLanguage();
    EXPECT_EQ(info.mFlags, 0u); // key missing

    mPrefs.SetKeyValue(kKey, String("Simple Chinese"), true);
    info.SetCurrentLanguage();
    EXPECT_EQ(info.mFlags, 14u);

    mPrefs.SetKeyValue(kKey, String(""), true);
    info.SetCurrentLanguage();
    EXPECT_EQ(info.mFlags, 0u);

    mPrefs.SetKeyValue(kKey, String("german"), true);
    info = Info(1, {2});
    ResourcePreferences::SetGetter(nullptr);
    info.SetCurrentLanguage();
    EXPECT_EQ(info.mFlags, 0u); // no preferences
}

} // namespace
