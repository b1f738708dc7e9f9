#pragma once
// The session log and the uploads of event stores through the network document cache.
// A store's pages go to "<Temp>/" as JSON files ("<crc>_<i>.tmp" per written page,
// "<crc>.tmp" for the open page, <crc> the decimal form of the storage's name Symbol) and
// are queued as "elog_<log name>". The session store "session_<id>.estore" lives in
// "<User>/"; processing uploads and drops the written pages of this session and whole
// stores of earlier sessions. Main thread only.
#include "core/String.h"
#include "meta/Set.h"
#include "resource/Handle.h"

class EventStorage;
class OnlineHost;

namespace SessionLog {

// The host that answers the internet check and the frame time (may be null: offline, 0).
void SetHost(OnlineHost* host);
OnlineHost* GetHost();

// "session_" and the process's session id.
String GetStoreName();
// Writes the storage's pages (and its open page when asked) to "<Temp>/" and queues them
// as "elog_<logName>" (lower-cased); with startNow the pending uploads go at once. The
// upload's answer, or whether something was queued; false without "<Temp>/" or a storage.
bool UploadStorage(const String& logName, const Handle<EventStorage>& storage, bool includeOpenPage, bool startNow);
// Opens the store name + "_" + session id over "<User>/"'s file of that name (made and
// saved when missing) with the given include sets, plus "Time On Boot". False without
// "<User>/" or when the storage does not load.
bool CreateSessionStore(const String& name, const Set<Symbol>& eventKeys, const Set<Symbol>& keyKeys);
// Uploads the stored logs of "<User>/" named prefix*.estore: the open one's written pages
// (then cleared, the store saved), whole stores of earlier sessions (then deleted). True
// when something was queued; the upload starts only when start is set.
bool ProcessStoredLogs(const String& prefix, bool start);
// The script function's work: false while uploads are off or the platform is offline;
// otherwise the session store is made on first use and the stored logs processed.
bool Process(bool keepPending);

} // namespace SessionLog
