#pragma once
// Files replaced whole: the new bytes go to a sibling file in the same folder, which is
// renamed over the file only once it is complete, so a failed, cancelled or interrupted
// write keeps the old file byte for byte. Only folder locations can rename; callers write
// any other location in place. Siblings are never listed; a placed file joins the folder's
// listing without the folder being read again. Main thread only.
#include <string_view>

#include "core/Ptr.h"
#include "core/String.h"

class DataStream;
void PtrModifyRefCount(DataStream* stream, int delta);
class ResourceConcreteLocation;

namespace ResourceSiblingFile {

// The sibling that stands in for the file name while it is written: name + ".new".
String NameFor(const String& name);
// Whether a file name is such a sibling. A folder never lists one as a resource: one left
// by a killed write is half a file.
bool IsSiblingName(std::string_view fileName);
// Whether location is a folder, where siblings can replace files.
bool IsSupported(const Ptr<ResourceConcreteLocation>& location);
// Removes what stands at sibling in location (a stale sibling, or a link planted there),
// then makes sibling anew, exclusively and never through a link, open for reading and
// writing; null when location is no folder or the folder refuses. The sibling is not
// listed as a resource of the folder.
Ptr<DataStream> Create(const Ptr<ResourceConcreteLocation>& location, const String& sibling);
// What Place pushes to the disk so that a crash keeps the old file or the new one whole.
enum class PlaceSync {
    kDataAndFolder, // the sibling's bytes before the rename, the folder after
    kFolder,        // the folder only: the writer pushed the sibling's bytes itself
    kNone,          // neither: the writer pushed the bytes, and a later kFolder place (or
                    // SyncFolder) in the same folder makes the rename last
};
// Renames sibling over name (both file names in location's folder) in one step. False,
// with the sibling removed and name untouched, when that fails.
bool Place(const Ptr<ResourceConcreteLocation>& location, const String& sibling, const String& name,
           PlaceSync sync = PlaceSync::kDataAndFolder);
// Removes sibling when it exists.
void Discard(const Ptr<ResourceConcreteLocation>& location, const String& sibling);
// Moves the file name aside as name + suffix, the newest keep such copies kept (suffix
// ".1", ".2", ...); false, the file left where it was, when it cannot be moved.
bool SetAside(const Ptr<ResourceConcreteLocation>& location, const String& name, const char* suffix, int keep);

} // namespace ResourceSiblingFile
