#pragma once
// Operations on files and folders by path. Paths are UTF-8, taken verbatim ('/'
// separates folders). Every operation answers false on failure and never throws;
// errno then holds the system's reason (LastErrorText).
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// What GetFileStatus reports. Times are seconds since 1970-01-01 UTC.
struct FileStatus {
    uint64_t mSize = 0;          // bytes (0 for a folder)
    int64_t mModifiedTime = 0;   // last write
    int64_t mCreatedTime = 0;    // birth time where the file system keeps it, else mModifiedTime
    bool mFolder = false;
    bool mReadOnly = false;      // the owner's write bit is clear
    bool mSpecial = false;       // neither a regular file nor a folder: a FIFO, a device, a socket
};

// Status of `path`, following symbolic links. False when it does not exist or cannot
// be examined; *out is then untouched.
bool GetFileStatus(const char* path, FileStatus* out);

// True when `path` names a folder (following links).
bool IsFolder(const char* path);

// Removes the file (not a folder) at `path`, read-only or not: on this system the
// file's own write bit never guards its removal.
bool DeleteFile(const char* path);

// Renames `from` to `to`, replacing an existing file at `to` in one step: a reader
// sees either the old or the new file, never a mix. Both must be on one file system.
bool RenameFile(const char* from, const char* to);

// Renames the complete file `from` over `to` so that a crash at any moment leaves either
// the old or the new file whole: `from`'s data is flushed to disk first, and the folder
// of `to` after the rename. False, both left as they were, when the rename fails.
bool ReplaceFileDurably(const char* from, const char* to);

// Pushes the folder's own entries (names made, renamed or removed in it) to the disk.
bool SyncFolder(const char* folder);

// Sets the file (or folder) at `path` aside as `path` + `suffix`, keeping the `keep`
// newest copies: an earlier `path` + `suffix` becomes `path` + `suffix` + ".1", that one
// ".2", and so on; the copy that would become number `keep` is removed. False when
// `path` could not be renamed or an earlier copy could not make room (`path` is then
// where it was, nothing is overwritten; copies already moved stay moved). `keep` below
// 1 counts as 1.
bool MoveAsideKeepingNewest(const char* path, const char* suffix, int keep);

// Replaces the file at `path` with `size` bytes: written to a sibling temporary file
// in the same folder, flushed to disk, then renamed over `path` (and the folder
// flushed). When any step before the rename fails the old file is left as it was,
// the temporary file is removed, and the answer is false. A new file gets mode
// 0666 less the umask; a replaced file keeps its permission bits.
bool WriteFileAtomically(const char* path, const void* data, size_t size);

// Makes the folder `path` and any missing parents (mode 0777 less the umask). True
// when the folder exists afterwards, also when it existed before.
bool MakeFolder(const char* path);

// Sets (writable) or clears the owner's write bit of `path`; other bits stay.
bool SetWritable(const char* path, bool writable);

// The absolute form of `path` with every link, "." and ".." resolved. A last part that
// does not exist is kept as named (so a file about to be made has a resolved path); empty
// when the folder holding it does not resolve, or the last part is a link leading nowhere.
std::string ResolvedPath(const char* path);

// Whether `path` (resolved as ResolvedPath) is the folder `folder` (its links resolved
// too) or lies inside it. False when either does not resolve.
bool IsInsideFolder(const char* path, const char* folder);

// Makes a new empty file named `prefix` + six random characters in `folder` (mode 0600)
// and answers its path; empty when the folder refuses.
std::string MakeUniqueFile(const char* folder, const char* prefix);

// Whether `path` itself (its last part) is a symbolic link.
bool IsLink(const char* path);

}  // namespace plat
