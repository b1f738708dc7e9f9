#pragma once
// One synchronised file system: a folder kept identical to the file list a sync server
// publishes for its name. Contents are addressed by MD5, so content held under any name is
// never fetched again. A refresh (worker thread) downloads the list into Meta as
// "<name>.updated.json" and the contents missing locally into Temp, each named by its MD5;
// the apply step (main thread) rebuilds the folder from Temp and installs the list as
// "<name>.json". Files an install replaces or deletes are unloaded from the object cache
// where their record allows it.
//
// Manifest names and MD5 texts become file names: a list with an entry name holding '/',
// '\' or a NUL, an empty, "." or ".." name, or an MD5 that is not 32 lower-case hexadecimal
// digits is refused before anything is fetched. Content of no bytes is staged without a
// transfer.
#include <cstdint>
#include <map>

#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "online/HttpRequest.h"
#include "online/SyncFsManifest.h"

class ResourceConcreteLocation;
class ResourceDirectory;

namespace SyncFs {

// What a file system needs of the registry that owns it. Refresh calls it from a worker
// thread (Meta and Temp locations, manifest URL, request headers), the rest from the main
// thread.
class Owner {
public:
    virtual ~Owner() = default;
    virtual Ptr<ResourceConcreteLocation> GetMetaLocation() = 0;
    virtual Ptr<ResourceConcreteLocation> GetTempLocation() = 0;
    virtual String GetManifestUrl(const String& name) = 0;
    virtual String GetETag(const String& name) = 0;
    virtual void SetETag(const String& name, const String& etag) = 0;
    // The headers of the manifest request ("If-None-Match" when an ETag is recorded).
    virtual HttpHeaderMap GetRequestHeaders(const String& name) = 0;
};

// The MD5 text of zero bytes.
extern const char* const kEmptyContentMd5;

// Whether an entry's name and MD5 are safe to use as file names in the folder and in Temp.
bool IsSafeEntry(const FileInfo& entry);

class FileSystem {
public:
    enum State : int32_t { kUnchecked = 0, kInSync = 1, kOutOfSync = 2 };

    // Loads "<name>.json" from Meta (a file that does not parse is deleted), then checks the
    // folder by sizes.
    FileSystem(ResourceDirectory* directory, const Ptr<ResourceConcreteLocation>& location, const String& name,
               Owner* owner);
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // Sizes only: state 1 when the installed manifest is valid and every entry has a file of
    // its length (and no other file is there), else 2. False, state unchanged, when a file
    // cannot be opened.
    bool QuickCheck();
    // MD5 of every folder file, once per object; a file that cannot be read is deleted.
    void ComputeLocalHashes();
    // Worker thread: fetches the list into jobManifest and the missing contents into Temp.
    // True when there is something to apply (jobManifest.mEffective says what).
    bool Refresh(Manifest& jobManifest, const String& progressName);
    bool DownloadFiles(const Manifest& manifest, const String& progressName);
    // Main thread: installs jobManifest.mEffective and, when it is the downloaded list,
    // moves it over "<name>.json". False after a failed install, or when an empty list was
    // installed for a file system that had none.
    bool Apply(Manifest& jobManifest);
    bool Install(const Manifest& manifest);
    // Checks the folder by MD5 against the installed manifest: unlisted contents are deleted,
    // listed contents under another name are moved to their name.
    bool Verify();
    // Deletes every file of the folder; state 2. True.
    bool DeleteAllFiles();

    bool IsValid() const { return mState == kInSync; }
    int32_t GetState() const { return mState; }
    const String& GetName() const { return mName; }
    const Manifest& GetManifest() const { return mManifest; }
    ResourceDirectory* GetDirectory() const { return mDirectory; }
    const Ptr<ResourceConcreteLocation>& GetLocation() const { return mLocation; }
    const std::map<Symbol, String>& GetLocalHashes() const { return mLocalHashes; }

private:
    String InstalledName() const { return mName + ".json"; }
    String CandidateName() const { return mName + ".updated.json"; }

    int32_t mState = kUnchecked;
    String mName;
    Owner* mOwner;
    Manifest mManifest;
    ResourceDirectory* mDirectory;
    Ptr<ResourceConcreteLocation> mLocation;
    bool mHashed = false;
    std::map<Symbol, String> mLocalHashes;
};

// Resource operations on a concrete location.
// MD5 text of the resource read in 1,024-byte blocks; empty when it cannot be opened.
String HashResource(const Ptr<ResourceConcreteLocation>& location, const Symbol& name);
// Copies the source resource over the target (created or replaced). True only when every
// byte arrived; only then is the source deleted when asked.
bool CopyResource(const Ptr<ResourceConcreteLocation>& source, const Symbol& sourceName,
                  const Ptr<ResourceConcreteLocation>& target, const String& targetName, bool deleteSource);
bool RenameResource(const Ptr<ResourceConcreteLocation>& location, const Symbol& sourceName,
                    const String& targetName, bool deleteSource);
// Deletes the resource when the location has it, then unloads a cached object of that name.
void DeleteResource(const Ptr<ResourceConcreteLocation>& location, const String& name);
// Unloads the cached object of that name when its record may be unloaded (loaded, not
// failed, loading, kept loaded or locked); the record stays, so the next use loads anew.
void UnloadCachedResource(const String& name);

} // namespace SyncFs
