#pragma once
// The registry of synchronised file systems. Under the user-data folder, "SyncFs/Data/"
// holds one folder per file system (the location "<SyncFs>/<name>/"), "SyncFs/Meta/" the
// manifests and "SyncFs/Temp/" contents between download and install. Scripts queue refresh
// requests; they run one at a time, newest first: the download on a worker of the default
// thread pool, the install and verify on the main thread inside Update, after which the
// completion function gets one bool in a later frame.
//
// A system's name becomes a folder name and manifest names: a name holding '/', '\' or a
// NUL, an empty name, "." or ".." is refused everywhere (IsValidName).
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/Ptr.h"
#include "core/String.h"
#include "online/SyncFileSystem.h"
#include "online/SyncFsManifest.h"

class OnlineHost;
class ResourceConcreteLocation;
class ResourceDirectory;

namespace SyncFs {

struct Request {
    String mName;
    String mCompletion;
    String mProgress;
};

class Manager;

// The one running refresh.
struct Job {
    String mCompletion;
    String mProgress;
    FileSystem* mFileSystem = nullptr;
    Manifest mManifest;                // reused from job to job
    std::atomic<bool> mDone{false};    // set by the worker after mResult
    bool mResult = false;
    Manager* mManager = nullptr;

    // Main thread: finds or makes the system and queues Run; false drops the request.
    bool Start(const Request& request);
    static void Run(void* job);
    // Main thread: installs and verifies a successful refresh, then posts the completion.
    bool Finish();
};

class Manager final : public Owner {
public:
    // Made on first use, destroyed at program exit.
    static Manager& Get();

    // The built-in sync base URL, used when the preference is missing.
    static const char* const kDefaultBaseUrl;
    static bool IsValidName(const String& name);

    // Reset, then the three folders under the host's user-data folder and the manifest scan.
    // host (may be null) gives the user-data folder and the base URL preference.
    void Initialize(OnlineHost* host);
    // Forgets host when it is the one kept (its owner is going).
    void DropHost(const OnlineHost* host) {
        if (mHost == host) mHost = nullptr;
    }
    // Aborts and waits for a running job, forgets the ETags, the locations and every file
    // system. Pending requests stay.
    void Reset();
    // Once per frame with advancing game time: finishes a done job, starts the next request.
    void Update();
    // False, nothing queued, for a name IsValidName refuses.
    bool QueueRefresh(const String& name, const String& completion, const String& progress);
    // Stops the running transfer; its completion gets false. Pending requests stay.
    void Cancel();
    // Deletes the system's files and its two manifests in Meta; the folder, its location and
    // its ETag stay. A running job of that system is aborted and waited for first. False for
    // a refused name.
    bool Erase(const String& name);
    // The system of that name, made (with its folder) when missing; null for a refused name
    // or before Initialize.
    FileSystem* GetFileSystem(const String& name);
    void ScanManifests();
    // The folders of the systems the last Initialize found.
    const std::vector<Ptr<ResourceDirectory>>& GetStartupDirectories() const { return mStartupDirectories; }
    bool IsBusy();
    size_t GetPendingCount();
    const String& GetDataPath() const { return mDataPath; }

    // Owner
    Ptr<ResourceConcreteLocation> GetMetaLocation() override { return mMetaLocation; }
    Ptr<ResourceConcreteLocation> GetTempLocation() override { return mTempLocation; }
    String GetManifestUrl(const String& name) override;
    String GetETag(const String& name) override;
    void SetETag(const String& name, const String& etag) override;
    HttpHeaderMap GetRequestHeaders(const String& name) override;

    ~Manager() override;

private:
    friend struct Job;
    Manager();
    // Aborts the running transfer, waits for the worker and ends the job without installing;
    // its completion gets false.
    void AbandonRunningJob();
    static bool AbortRequested(void* manager);

    OnlineHost* mHost = nullptr;
    String mDataPath;
    String mBaseUrl; // taken from the host when a job starts
    Ptr<ResourceConcreteLocation> mDataLocation;
    Ptr<ResourceConcreteLocation> mMetaLocation;
    Ptr<ResourceConcreteLocation> mTempLocation;
    std::mutex mETagLock; // the worker reads the tags while the main thread may make systems
    std::map<String, String> mETags;
    std::map<String, std::unique_ptr<FileSystem>> mFileSystems;
    std::vector<Ptr<ResourceDirectory>> mStartupDirectories;
    bool mBusy = false;
    std::vector<Request> mPending;
    std::recursive_mutex mLock;
    Job mJob;
    std::atomic<bool> mCancel{false};
    std::atomic<bool> mAbortJob{false}; // erase or reset of the running job's system
};

} // namespace SyncFs
