#pragma once
// The authoring tools' database settings. There is no tool database on this platform: the
// client answers "not available" and "not connected"; only the local-database preference
// is live.
#include "core/Ptr.h"
#include "core/String.h"

class ResourceConcreteLocation;

// "SQL Use Only Local Database" of the preferences (parents searched); false when the
// preferences are not loaded or the key is missing or not a bool.
bool IsSqlLocalDatabaseOnly();
// Merges "SQL Use Only Local Database" = true into "tool_sql.prop" of location. Only
// editing tools call it.
bool InitSqlToolProperties(const Ptr<ResourceConcreteLocation>& location);

namespace ToolDatabase {
bool IsAvailable();
bool IsConnected();
void Refresh();
// Doubles every single quote; stops once 4094 or more characters are written.
void QuoteText(const String& in, String& out);
} // namespace ToolDatabase
