#pragma once
// The open event-log stores by name, for the script functions and the session log. One
// manager, made at every start-up ("SessionLog::Initialize") and destroyed at every
// shutdown ("SessionLog::Shutdown"), where every open store is saved: the object cache
// that holds the storages does not outlive a shutdown, so a store is found again by its
// file after a restart. Main thread only.
#include <cstdint>
#include <map>
#include <vector>

#include "core/Ptr.h"
#include "core/String.h"
#include "meta/Set.h"
#include "resource/Handle.h"
#include "online/EventLog_Store.h"

namespace EventLogManager {

// Makes the manager when there is none; when there is one, only clears the upload flag.
void Create();
// Saves every open store's storage in name order, unregisters and deletes the stores,
// then the manager.
void Destroy();
bool Exists();

// The store of name (exact, case-sensitive); null when absent or without a manager.
EventLog_Store* FindStore(const String& name);
// Whether a store named name + "_" + the session id in decimal is open.
bool HasStoreForSession(const String& name);
// Makes a store over storage whose event and key filters include exactly the given keys
// (empty: everything passes) and enters it under name, replacing (and deleting) a store of
// the same name. Null without a manager.
EventLog_Store* CreateStore(const String& name, const Handle<EventStorage>& storage, const Set<Symbol>& eventKeys,
                            const Set<Symbol>& keyKeys);
// Stops and deletes the store of name; its storage stops being kept loaded and is not
// saved. Nothing for a name that is not open.
void RemoveStore(const String& name);
// The names of the open stores in order.
std::vector<String> GetStoreNames();

bool IsSessionLogUploadEnabled();
void SetSessionLogUploadEnabled(bool enabled);

} // namespace EventLogManager
