// The tool database settings: the live preference, the tool file and the absent client.
#include <gtest/gtest.h>

#include <string>

#include "dialog/ToolDatabase.h"
#include "resource/PropertyResourceFile.h"
#include "resource/PropertySet.h"
#include "resource/ResourcePreferences.h"
#include "scene/support/SceneFixture.h"

namespace {

PropertySet* sToolDatabaseTestPrefs = nullptr;

TEST(ToolDatabaseEdgeCases, NoPreferencesNoDatabaseAndQuoting) {
    ResourcePreferences::SetGetter(nullptr);
    EXPECT_FALSE(IsSqlLocalDatabaseOnly());
    EXPECT_FALSE(ToolDatabase::IsAvailable());
    EXPECT_FALSE(ToolDatabase::IsConnected());

    String out;
    ToolDatabase::QuoteText(String("it's Bob's"), out);
    EXPECT_EQ(std::string(out), "it''s Bob''s");
    ToolDatabase::QuoteText(String(5000, 'a'), out);
    EXPECT_EQ(out.size(), 4094u);
    // A doubled quote may end one past the limit.
    ToolDatabase::QuoteText(String(std::string(4093, 'a') + "'bc"), out);
    EXPECT_EQ(out.size(), 4095u);
    EXPECT_EQ(out.substr(4093), "''");
}

TEST(ToolDatabaseEdgeCases, LocalOnlyIsThePreferenceWhenItIsABool) {
    PropertySet prefs;
    sToolDatabaseTestPrefs = &prefs;
    ResourcePreferences::SetGetter([] { return sToolDatabaseTestPrefs; });
    const Symbol key("SQL Use Only Local Database");
    EXPECT_FALSE(IsSqlLocalDatabaseOnly()) << "missing key";
    prefs.SetKeyValue(key, true, true);
    EXPECT_TRUE(IsSqlLocalDatabaseOnly());
    prefs.SetKeyValue(key, false, true);
    EXPECT_FALSE(IsSqlLocalDatabaseOnly());
    prefs.SetKeyValue(key, 1, true);
    EXPECT_FALSE(IsSqlLocalDatabaseOnly()) << "not a bool";
    ResourcePreferences::SetGetter(nullptr);
    sToolDatabaseTestPrefs = nullptr;
}

class ToolDatabaseFile : public scenetest::SceneFixture {};

TEST_F(ToolDatabaseFile, InitMergesTheLocalOnlyDefault) {
    const Ptr<ResourceConcreteLocation> game(mGame);
    ASSERT_TRUE(InitSqlToolProperties(game));
    PropertySet stored;
    ASSERT_TRUE(PropertyResourceFile::Read(game, Symbol("tool_sql.prop"), stored));
    bool localOnly = false;
    EXPECT_TRUE(stored.GetKeyValue(Symbol("SQL Use Only Local Database"), localOnly, false));
    EXPECT_TRUE(localOnly);
    EXPECT_EQ(stored.GetNumKeys(false), 1);
}

} // namespace
