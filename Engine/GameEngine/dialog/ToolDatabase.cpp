#include "dialog/ToolDatabase.h"

#include <string>
#include <utility>

#include "resource/PropertyResourceFile.h"
#include "resource/PropertySet.h"
#include "resource/ResourcePreferences.h"

namespace {
constexpr const char* kSqlLocalDatabaseOnlyKey = "SQL Use Only Local Database";
constexpr size_t kToolDatabaseQuoteLimit = 4094;
} // namespace

bool IsSqlLocalDatabaseOnly() {
    PropertySet* prefs = ResourcePreferences::Get();
    bool value = false;
    if (!prefs || !prefs->GetKeyValueBool(Symbol(kSqlLocalDatabaseOnlyKey), value, true)) return false;
    return value;
}

bool InitSqlToolProperties(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    defaults.SetKeyValue(Symbol(kSqlLocalDatabaseOnlyKey), true, true);
    return MergeDefaultsIntoPropertyResource(location, "tool_sql.prop", defaults);
}

namespace ToolDatabase {

bool IsAvailable() { return false; }
bool IsConnected() { return false; }
void Refresh() {}

void QuoteText(const String& in, String& out) {
    std::string quoted;
    for (char c : in) {
        if (quoted.size() >= kToolDatabaseQuoteLimit) break;
        quoted.push_back(c);
        if (c == '\'') quoted.push_back('\'');
    }
    out = String(std::move(quoted));
}

} // namespace ToolDatabase
