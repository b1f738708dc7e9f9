#pragma once
// ResourceDirectory: one folder on disk seen as a flat container of named files. The
// folder is listed once; lookups are answered from that listing by name Symbol (so
// without regard to case) and never touch the disk. Files made or removed behind the
// directory's back are seen after Refresh; those made or removed through it at once.
//
// Every folder has at most one directory: FindOrCreate keeps them in a global list keyed
// by the folder's address, and they live until ReleaseCached at shutdown.
//
// Spelling: the listing keeps every name as the disk spells it and every opened path uses
// that spelling; nothing is lower-cased. Of two files whose names differ only in case,
// the first in byte order is the one the directory lists.
#include <cstdint>

#include "core/IntrusiveList.h"
#include "core/Ptr.h"
#include "meta/Set.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "stream/ResourceAddress.h"

class DataStream;
void PtrModifyRefCount(DataStream* stream, int delta);
struct ResourceLocationInfo;

// Access values of GetResourceAccess.
enum ResourceAccess : int32_t {
    kResourceAbsent = 0,
    kResourceReadOnly = 1,  // readable
    kResourceWritable = 3,  // readable and writable
};

// Mode bits of CreateResource and OpenResource.
enum : int32_t { kResourceModeRead = 1, kResourceModeWrite = 2 };

class ResourceDirectory : public ListNode<ResourceDirectory, 0> {
public:
    // path: the folder, ending in '/'. The address is the path parsed as a file-system
    // path: a folder address (2, ///a/b/, none).
    explicit ResourceDirectory(const String& path);
    virtual ~ResourceDirectory();
    ResourceDirectory(const ResourceDirectory&) = delete;
    ResourceDirectory& operator=(const ResourceDirectory&) = delete;

    const String& GetPath() const { return mPath; }
    const ResourceAddress& GetAddress() const { return mAddress; }

    // Lists the folder again. Base: nothing.
    virtual void Refresh() {}
    // Lists fileName, a plain file just made in the folder by other means (a rename), without
    // reading the folder. Base: nothing.
    virtual void NoteFile(const String& fileName) { (void)fileName; }
    // Base: deletes every listed file; true when every deletion succeeded.
    virtual bool DeleteAllResources();
    // Adds the listed names matching the wildcard mask (null: all) as the disk spells
    // them. False when the last listing of the folder failed.
    virtual bool GetResourceNames(Set<String>& names, const String* mask) = 0;
    // Adds path + name + "/" of every visible (not hidden) sub-folder whose name matches
    // the wildcard pattern (null: all), spelled as on disk. A sub-folder whose name the
    // address parser cannot express (":", "!" or "\" in it) is left out with a report.
    // False when the folder cannot be listed.
    virtual bool GetSubDirectoryPaths(Set<String>& paths, const String* pattern) = 0;
    // Base: every path of GetSubDirectoryPaths becomes a registered directory whose path
    // is added and which is asked in turn, so paths ends up with the matching sub-folders
    // at every depth (at most 64 levels). True when every listing succeeded.
    virtual bool GetSubDirectories(Set<String>& paths, const String* pattern);

    // Whether the listing holds name.
    virtual bool HasResource(const Symbol& name) = 0;
    // kResourceAbsent, kResourceReadOnly (the owner's write bit is clear) or
    // kResourceWritable. A listed file that has gone from the disk counts as absent.
    virtual int32_t GetResourceAccess(const Symbol& name) = 0;
    // Bit 1 of access set makes the file writable, clear makes it read-only. False for an
    // unlisted name or when the system refuses.
    virtual bool SetResourceAccess(const Symbol& name, int32_t access) = 0;
    // Size and the two times; the other fields stay as the caller set them. False for an
    // unlisted name or a file that cannot be examined.
    virtual bool GetResourceInfo(const Symbol& name, ResourceLocationInfo& info) = 0;
    // The listed file name; empty for an unlisted name.
    virtual String GetResourceName(const Symbol& name) = 0;
    // Removes the file (read-only or not) and its listing entry. False, listing
    // unchanged, for an unlisted name or when the system refuses.
    virtual bool DeleteResource(const Symbol& name) = 0;
    // Creates (or truncates) the file and opens it with mode. Null without the write bit,
    // for a name that is not one plain file name, or when the system refuses. A name
    // already listed under another spelling rewrites the listed file.
    virtual Ptr<DataStream> CreateResource(const String& name, int32_t mode) = 0;
    // Opens a listed file: mode bits 1 read, 2 write; create 1 truncates it, anything else
    // leaves its bytes. Null for mode 0, an unlisted name (whatever create says) or a
    // refusal.
    virtual Ptr<DataStream> OpenResource(const Symbol& name, int32_t mode, int32_t create) = 0;

    // The registered directory of the folder at path ('\' counts as '/'; a missing final
    // '/' is added, so "a/b" and "a/b/" are one directory), made the first time; with
    // createFolders the folder and its parents are made first when missing. Null for an
    // empty path, one the address parser cannot express as a folder (":" or "!" in it),
    // or one of 4096 bytes or more. The pointer adds no count.
    static Ptr<ResourceDirectory> FindOrCreate(const String& path, bool createFolders);
    // Deletes every registered directory, head first (shutdown).
    static void ReleaseCached();
    // Refresh on every registered directory, head first.
    static void RefreshAll();
    // Number of registered directories.
    static int32_t GetCachedCount();

    // Folders that symbolic links in resource folders may lead into besides the linking
    // folder itself: the game's folder (read only) and the user's folder (writable). A link
    // that leads anywhere else is never listed nor opened, so nothing loads, copies or lists
    // through it.
    static void TrustFolder(const String& path, bool writable = false);
    static void ForgetTrustedFolders();
    // Whether path is no link, or a link that leads inside folder or a trusted folder.
    static bool StaysInside(const String& path, const String& folder);
    // Whether path, every link and ".." in it resolved (a missing last part kept as named),
    // lies inside a trusted folder; forWriting asks for a writable one.
    static bool IsInTrustedFolder(const String& path, bool forWriting);
    // The writable trusted folder trusted first; empty when there is none.
    static String GetWritableTrustedFolder();

    // Whether path (a folder path ending in '/') parses to the folder address of that
    // path; false for texts with ":" or "!".
    static bool IsExpressiblePath(const String& path);

private:
    String mPath;
    ResourceAddress mAddress;
};
