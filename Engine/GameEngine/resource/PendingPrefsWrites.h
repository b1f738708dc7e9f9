#pragma once
// Preference files written in the background: the bytes are copied on a stream lane into
// a sibling file ("<name>.new") of the same folder, which is flushed to disk and replaces
// the file only once the copy is complete, so a crash or a full disk mid-write keeps the
// previous file. The
// replacement and the bookkeeping happen on the main thread at the stream manager's poll.
// Main thread only.
#include <cstdint>

#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"

class DataStream;
class ResourceConcreteLocation;

namespace PendingPrefsWrites {

// Queues the write of bytes (its whole size) as name in location. False, with nothing
// left behind, when there is no stream manager, no bytes, a location that cannot make
// the sibling file, or when the copy cannot be queued. A location that is not a folder
// is written in place.
bool Queue(const Ptr<ResourceConcreteLocation>& location, const String& name, const Ptr<DataStream>& bytes);
// The same write done at once on the calling thread; true when the file is in place.
bool WriteNow(const Ptr<ResourceConcreteLocation>& location, const String& name, const Ptr<DataStream>& bytes);
// What MoveAside adds to the name, and how many such copies are kept.
inline constexpr const char* kAsideSuffix = ".corrupt";
inline constexpr int kAsideCopies = 3;
// Sets the file name of a folder location aside as name + ".corrupt" (the spelling on
// disk kept), the newest kAsideCopies copies kept (".corrupt.1", ".corrupt.2"), so that
// a file that could not be read is never written over. False, the file left where it
// was, when it cannot be moved or the location is not a folder.
bool MoveAside(const Ptr<ResourceConcreteLocation>& location, const Symbol& name);
// Returns when every queued write has ended and its file is in place (or given up).
void WaitForAll();
// Writes queued and not yet ended.
int32_t GetPendingCount();

}  // namespace PendingPrefsWrites
