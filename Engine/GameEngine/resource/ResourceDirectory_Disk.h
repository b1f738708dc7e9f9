#pragma once
// ResourceDirectory_Disk: the directory of a folder on this machine's file system, over
// the platform's folder scans and files. One lock per directory is held for the whole of
// every operation, so the one-name lookup cache and the full path stay consistent for
// their caller; it is the innermost lock of the resource code (nothing is called out
// to while it is held but the file system).
#include "core/CriticalSection.h"
#include "meta/Map.h"
#include "resource/ResourceDirectory.h"

class ResourceDirectory_Disk final : public ResourceDirectory {
public:
    // Makes the directory of folder (a path ending in '/'), making the folder and its
    // parents first when createFolders is set, and lists it. A folder that cannot be
    // listed still gives a directory, with an empty listing.
    static ResourceDirectory_Disk* Create(const String& folder, bool createFolders);

    ~ResourceDirectory_Disk() override;

    void Refresh() override;
    // A name listed already (under any spelling) stays as listed.
    void NoteFile(const String& fileName) override;
    bool GetResourceNames(Set<String>& names, const String* mask) override;
    bool GetSubDirectoryPaths(Set<String>& paths, const String* pattern) override;
    // Through the platform's loop-safe walk: a folder reached again through symbolic
    // links (the same file-system object) is neither listed nor entered a second time.
    bool GetSubDirectories(Set<String>& paths, const String* pattern) override;
    bool HasResource(const Symbol& name) override;
    int32_t GetResourceAccess(const Symbol& name) override;
    bool SetResourceAccess(const Symbol& name, int32_t access) override;
    bool GetResourceInfo(const Symbol& name, ResourceLocationInfo& info) override;
    String GetResourceName(const Symbol& name) override;
    bool DeleteResource(const Symbol& name) override;
    Ptr<DataStream> CreateResource(const String& name, int32_t mode) override;
    Ptr<DataStream> OpenResource(const Symbol& name, int32_t mode, int32_t create) override;

private:
    explicit ResourceDirectory_Disk(const String& folder);

    bool ScanLocked();
    void ForgetLookupLocked();
    bool LookUpLocked(const Symbol& name);

    CriticalSection mLock{4000};
    Symbol mLastName;                // name of the last lookup; empty after a reset
    String mFullPath;                // the folder path, then the last found file's listed name
    bool mLastFound = false;
    bool mListed = false;            // the last listing succeeded
    Map<Symbol, String> mNames;      // name Symbol -> the name as the disk spells it
};
