#include "online/SyncFsManager.h"

#include <chrono>
#include <thread>

#include "core/ThreadPool.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaClass.h"
#include "meta/Set.h"
#include "online/HttpManager.h"
#include "online/OnlineHost.h"
#include "resource/ResourceConcreteLocation.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceDirectory.h"
#include "script/LuaCallback.h"

namespace SyncFs {

const char* const Manager::kDefaultBaseUrl = "https://sync.quillmark.invalid:4443/1/syncfs/";

namespace {

void SyncFsPostCompletion(const String& function, bool ok) {
    if (function.empty()) return;
    auto* call = new LuaCallback(function);
    if (call->AddArgument(&ok, GetMetaClassDescription<bool>())) PostLuaCallback(call);
    else delete call;
}

} // namespace

Manager& Manager::Get() {
    static Manager manager;
    return manager;
}

Manager::Manager() { mJob.mManager = this; }

Manager::~Manager() { Reset(); }

bool Manager::IsValidName(const String& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '/' || c == '\\' || c == '\0') return false;
    }
    return true;
}

void Manager::Initialize(OnlineHost* host) {
    Reset();
    mHost = host;
    const String base = (host ? host->GetUserDataPath() : String()) + "SyncFs/";
    mDataPath = base + "Data/";
    mDataLocation = ResourceConcreteLocation_Directory::FindOrCreate(Symbol("<SyncFs>/Data/"), mDataPath, true);
    mTempLocation = ResourceConcreteLocation_Directory::FindOrCreate(Symbol("<SyncFs>/Temp/"), base + "Temp/", true);
    mMetaLocation = ResourceConcreteLocation_Directory::FindOrCreate(Symbol("<SyncFs>/Meta/"), base + "Meta/", true);
    ScanManifests();
    for (const auto& [name, fs] : mFileSystems)
        if (fs->GetDirectory()) mStartupDirectories.push_back(Ptr<ResourceDirectory>(fs->GetDirectory()));
}

void Manager::AbandonRunningJob() {
    mAbortJob = true;
    while (!mJob.mDone.load(std::memory_order_acquire))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    mAbortJob = false;
    mJob.mFileSystem = nullptr;
    SyncFsPostCompletion(mJob.mCompletion, false);
    mJob.mCompletion = String();
    mBusy = false;
}

void Manager::Reset() {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    mCancel = true;
    if (mBusy) AbandonRunningJob();
    {
        std::lock_guard<std::mutex> tags(mETagLock);
        mETags.clear();
    }
    mDataLocation = nullptr;
    mMetaLocation = nullptr;
    mTempLocation = nullptr;
    mFileSystems.clear();
    mStartupDirectories.clear();
}

void Manager::Update() {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (mBusy && mJob.mDone.load(std::memory_order_acquire)) {
        mJob.Finish();
        mBusy = false;
    }
    while (!mBusy && !mPending.empty()) {
        const Request request = mPending.back();
        mPending.pop_back();
        mBusy = mJob.Start(request);
    }
}

bool Manager::QueueRefresh(const String& name, const String& completion, const String& progress) {
    if (!IsValidName(name)) return false;
    mCancel = false;
    std::lock_guard<std::recursive_mutex> lock(mLock);
    mPending.push_back(Request{name, completion, progress});
    return true;
}

void Manager::Cancel() { mCancel = true; }

bool Manager::Erase(const String& name) {
    if (!IsValidName(name)) return false;
    std::lock_guard<std::recursive_mutex> lock(mLock);
    auto it = mFileSystems.find(name);
    if (it != mFileSystems.end()) {
        if (mBusy && mJob.mFileSystem == it->second.get()) AbandonRunningJob();
        it->second->DeleteAllFiles();
        mFileSystems.erase(it);
    }
    if (ResourceConcreteLocation* meta = mMetaLocation.get()) {
        meta->DeleteResource(Symbol(String(name + ".json")));
        meta->DeleteResource(Symbol(String(name + ".updated.json")));
    }
    return true;
}

FileSystem* Manager::GetFileSystem(const String& name) {
    if (!IsValidName(name) || mDataPath.empty() || !mMetaLocation) return nullptr;
    auto it = mFileSystems.find(name);
    if (it != mFileSystems.end()) return it->second.get();
    Ptr<ResourceDirectory> directory = ResourceDirectory::FindOrCreate(mDataPath + name + "/", true);
    if (!directory) return nullptr;
    const Symbol locationName(String(String("<SyncFs>/") + name + "/"));
    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::FindByName(locationName);
    if (!location) location = ResourceConcreteLocation_Directory::Create(locationName, directory);
    if (!location) return nullptr;
    auto fs = std::make_unique<FileSystem>(directory.get(), location, name, this);
    FileSystem* made = fs.get();
    mFileSystems[name] = std::move(fs);
    return made;
}

void Manager::ScanManifests() {
    if (!mMetaLocation) return;
    Set<String> names;
    const String mask("*.json");
    mMetaLocation->GetResourceNameStrings(names, &mask);
    for (const String& file : names) {
        String stem = file;
        stem.RemoveExtension();
        const String updated(".updated");
        if (stem.size() >= updated.size() && stem.substr(stem.size() - updated.size()) == updated) continue;
        GetFileSystem(stem);
    }
}

bool Manager::IsBusy() {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mBusy;
}

size_t Manager::GetPendingCount() {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mPending.size();
}

String Manager::GetManifestUrl(const String& name) {
    return (mBaseUrl.empty() ? String(kDefaultBaseUrl) : mBaseUrl) + name + ".json";
}

String Manager::GetETag(const String& name) {
    std::lock_guard<std::mutex> lock(mETagLock);
    auto it = mETags.find(name);
    return it == mETags.end() ? String() : it->second;
}

void Manager::SetETag(const String& name, const String& etag) {
    std::lock_guard<std::mutex> lock(mETagLock);
    mETags[name] = etag;
}

HttpHeaderMap Manager::GetRequestHeaders(const String& name) {
    HttpHeaderMap headers;
    const String etag = GetETag(name);
    if (!etag.empty()) headers[String("If-None-Match")] = String("\"") + etag + "\"";
    return headers;
}

bool Manager::AbortRequested(void* manager) {
    auto* self = static_cast<Manager*>(manager);
    return self->mCancel.load() || self->mAbortJob.load();
}

bool Job::Start(const Request& request) {
    mDone = false;
    mResult = false;
    // A cancel stops the transfer in progress; requests started after it run.
    mManager->mCancel = false;
    mManager->mBaseUrl = mManager->mHost ? mManager->mHost->GetSyncURL() : String();
    mFileSystem = mManager->GetFileSystem(request.mName);
    mCompletion = request.mCompletion;
    mProgress = request.mProgress;
    if (!mFileSystem) return false;
    ThreadPool* pool = ThreadPool::GetDefault();
    if (pool && pool->QueueJob(&Job::Run, this)) return true;
    mFileSystem = nullptr;
    return false;
}

void Job::Run(void* context) {
    auto* job = static_cast<Job*>(context);
    HttpSetThreadAbortCheck(&Manager::AbortRequested, job->mManager);
    job->mResult = job->mFileSystem->Refresh(job->mManifest, job->mProgress);
    HttpSetThreadAbortCheck(nullptr, nullptr);
    job->mDone.store(true, std::memory_order_release);
}

bool Job::Finish() {
    bool ok = mResult;
    if (ok && mFileSystem) {
        ok = mFileSystem->Apply(mManifest);
        mResult = ok;
        if (ok) ok = mFileSystem->Verify();
    }
    mFileSystem = nullptr;
    SyncFsPostCompletion(mCompletion, ok);
    mCompletion = String();
    return ok;
}

} // namespace SyncFs
