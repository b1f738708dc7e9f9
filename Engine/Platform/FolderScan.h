#pragma once
// Listing folders. Names are reported exactly as the file system spells them (bytes,
// normally UTF-8); looking names up without regard to case is the caller's business.
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct FolderEntry {
    std::string mName;           // as on disk, without any folder part
    bool mFolder = false;        // a folder (or a link to one)
    bool mHidden = false;        // the name starts with '.'
    bool mLink = false;          // a symbolic link; the other fields describe its target
    bool mReadOnly = false;      // the owner's write bit is clear
    uint64_t mSize = 0;          // bytes; 0 for folders
    int64_t mModifiedTime = 0;   // seconds since 1970-01-01 UTC
};

// Replaces *out with the entries of `folder`: regular files and folders, symbolic
// links judged by what they point to, never "." or "..". Links that lead nowhere,
// devices, pipes and sockets are left out. Sorted by name in unsigned byte order.
// False (and *out empty) when the folder cannot be opened.
bool ListFolder(const char* folder, std::vector<FolderEntry>* out);

// Appends to *out the path of every visible (not hidden) sub-folder of `folder` at
// every depth, each as `folder` + "/" + names + "/" (a folder ending in '/' gets no
// second one), depth first with siblings in byte order. The walk never leaves
// `folder`: a symbolic link that leads to a folder outside it (a sibling, a parent,
// "/usr") is neither listed nor entered. A folder reached a second time through
// links inside (same device and inode, the starting folder included) is neither
// listed again nor entered, so a link loop ends. False when `folder` cannot be
// opened; sub-folders that cannot be opened are listed but not entered; the walk goes
// no deeper than 64 levels.
bool ListSubFoldersRecursively(const char* folder, std::vector<std::string>* out);

}  // namespace plat
