#include "online/SyncFileSystem.h"

#include <set>

#include "core/MD5.h"
#include "core/NumberText.h"
#include "core/Symbol.h"
#include "meta/Set.h"
#include "online/HttpAsyncRequest.h"
#include "online/HttpManager.h"
#include "resource/HandleObjectInfo.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceConcreteLocation.h"
#include "resource/ResourceDirectory.h"
#include "stream/DataStream.h"
#include "stream/ResourceAddress.h"

namespace SyncFs {

const char* const kEmptyContentMd5 = "d41d8cd98f00b204e9800998ecf8427e";

bool IsSafeEntry(const FileInfo& entry) {
    const String& name = entry.mName;
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    if (entry.mMd5.size() != 32) return false;
    for (char c : entry.mMd5)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

namespace {

// Names compare as resource names do (without regard to case): a name listed twice would
// be fetched again at every refresh and its install could never succeed.
bool SyncFsManifestIsSafe(const Manifest& manifest) {
    std::set<Symbol> names;
    for (const FileInfo* entry : manifest.GetFiles())
        if (!IsSafeEntry(*entry) || !names.insert(Symbol(entry->mName)).second) return false;
    return true;
}

// The progress of one refresh's downloads: what later transfers report belongs to no
// callback once the refresh is over.
struct SyncFsProgressBatch {
    SyncFsProgressBatch(const String& name, double total) : mName(name), mTotal(total) { Report(0); }
    ~SyncFsProgressBatch() { HttpSetDownloadProgress(String(), 0, 0); }
    void Report(double done) { HttpSetDownloadProgress(mName, done, mTotal); }
    String mName;
    double mTotal;
};

// An empty Temp file for content of no bytes, which no download can deliver.
bool SyncFsStageEmptyContent(const Ptr<ResourceConcreteLocation>& temp, const String& md5) {
    if (!temp) return false;
    Ptr<DataStream> stream = temp->CreateResource(md5, kResourceModeWrite);
    return bool(stream);
}

} // namespace

String HashResource(const Ptr<ResourceConcreteLocation>& location, const Symbol& name) {
    if (!location) return String();
    Ptr<DataStream> stream = location->OpenResource(name, kResourceModeRead, 0);
    if (!stream) return String();
    DataStreamInfo info;
    stream->GetInfo(info);
    MD5Context context;
    context.Init();
    char buffer[1024];
    for (uint64_t offset = 0; offset < info.mSize;) {
        DataStreamIORequest request;
        request.mpBuffer = buffer;
        request.mSize = sizeof buffer;
        request.mOffset = offset;
        if (!stream->Read(request) || request.mBytesDone == 0) break;
        context.Update(buffer, request.mBytesDone);
        offset += request.mBytesDone;
    }
    uint8_t digest[MD5Context::kDigestSize];
    if (!context.Final(digest)) return String();
    return BytesToHexString(digest, sizeof digest);
}

bool CopyResource(const Ptr<ResourceConcreteLocation>& source, const Symbol& sourceName,
                  const Ptr<ResourceConcreteLocation>& target, const String& targetName, bool deleteSource) {
    if (!source || !target) return false;
    Ptr<DataStream> from = source->OpenResource(sourceName, kResourceModeRead, 0);
    if (!from) return false;
    Ptr<DataStream> to = target->CreateResource(targetName, kResourceModeWrite);
    if (!to) return false;
    const uint64_t size = from->GetSize();
    // A short copy is a failure: the source must not be deleted for a partial target.
    const bool whole = size == 0 || from->CopyToStream(to, 0, 0, size) == size;
    to = nullptr;
    if (!whole) return false;
    if (deleteSource) {
        from = nullptr;
        source->DeleteResource(sourceName);
    }
    return true;
}

bool RenameResource(const Ptr<ResourceConcreteLocation>& location, const Symbol& sourceName,
                    const String& targetName, bool deleteSource) {
    return CopyResource(location, sourceName, location, targetName, deleteSource);
}

void DeleteResource(const Ptr<ResourceConcreteLocation>& location, const String& name) {
    const Symbol symbol(name);
    if (location && location->HasResource(symbol)) location->DeleteResource(symbol);
    UnloadCachedResource(name);
}

void UnloadCachedResource(const String& name) {
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    if (!cache || name.empty()) return;
    Ptr<HandleObjectInfo> record = cache->FindHandleObjectInfo(ResourceAddress(Symbol(name)));
    HandleObjectInfo* r = record.get();
    if (!r || r == cache->GetEmptyRecord()) return;
    if (!r->HasFlags(HandleObjectInfo::Loaded) || r->HasFlags(HandleObjectInfo::LoadFailed) ||
        r->HasFlags(HandleObjectInfo::kMaskBusyOrKept) || r->HasFlags(HandleObjectInfo::CacheOnly))
        return;
    if (r->GetLockCount() > 0 || !r->GetObject() || !cache->IsUnlockedLoaded(r)) return;
    cache->UnloadHandleObjectInfo(r);
}

FileSystem::FileSystem(ResourceDirectory* directory, const Ptr<ResourceConcreteLocation>& location,
                       const String& name, Owner* owner)
    : mName(name), mOwner(owner), mDirectory(directory), mLocation(location) {
    Ptr<ResourceConcreteLocation> meta = mOwner ? mOwner->GetMetaLocation() : nullptr;
    if (meta) {
        const Symbol installed(InstalledName());
        if (Ptr<DataStream> stream = meta->OpenResource(installed, kResourceModeRead, 0)) {
            const bool parsed = mManifest.LoadFromStream(stream);
            stream = nullptr;
            if (parsed) mManifest.mETag = mOwner->GetETag(mName);
            else meta->DeleteResource(installed);
        }
    }
    QuickCheck();
}

FileSystem::~FileSystem() = default;

bool FileSystem::QuickCheck() {
    if (!mLocation) return false;
    Set<Symbol> names;
    mLocation->GetResourceNames(names, nullptr);
    uint64_t total = 0;
    std::map<Symbol, uint64_t> sizes;
    for (const Symbol& k : names) {
        Ptr<DataStream> stream = mLocation->OpenResource(k, kResourceModeRead, 0);
        if (!stream) return false;
        const uint64_t size = stream->GetSize();
        total += size;
        sizes[k] = size;
    }
    bool ok = false;
    if (mManifest.IsValid() && mManifest.GetTotal() == uint32_t(total) &&
        mManifest.GetFiles().size() == names.size()) {
        ok = true;
        for (const FileInfo* entry : mManifest.GetFiles()) {
            auto it = sizes.find(Symbol(entry->mName));
            const uint64_t size = it == sizes.end() ? 0 : it->second;
            if (uint64_t(uint32_t(entry->mContentLength)) != size) ok = false;
        }
    }
    mState = ok ? kInSync : kOutOfSync;
    return ok;
}

void FileSystem::ComputeLocalHashes() {
    if (mHashed || !mLocation) return;
    Set<Symbol> names;
    mLocation->GetResourceNames(names, nullptr);
    for (const Symbol& k : names) {
        const String h = HashResource(mLocation, k);
        if (!h.empty()) mLocalHashes[k] = h;
        else mLocation->DeleteResource(k); // unreadable: fetched again like any missing file
    }
    mHashed = true;
}

bool FileSystem::Refresh(Manifest& jobManifest, const String& progressName) {
    bool need = mState != kInSync;
    Manifest* effective = &mManifest;
    jobManifest.mEffective = effective;
    if (!mOwner) return false;
    const String url = mOwner->GetManifestUrl(mName);
    const String candidate = CandidateName();
    if (!mManifest.IsValid()) mManifest.mETag = String();
    HttpHeaderMap headers = mOwner->GetRequestHeaders(mName);
    Ptr<ResourceConcreteLocation> meta = mOwner->GetMetaLocation();
    HttpResponse response;
    const bool downloaded = meta && HttpPerformDownload(url, meta, candidate, 0, headers, response);
    if (downloaded && jobManifest.Load(meta, Symbol(candidate))) {
        if (jobManifest != mManifest) {
            effective = &jobManifest;
            need = true;
        } else if (mState == kInSync) {
            meta->DeleteResource(Symbol(candidate));
        } else {
            effective = &jobManifest;
            need = true;
        }
        effective->mETag = response.GetETag();
        jobManifest.mEffective = effective;
    }
    if (!(need && downloaded)) return false;
    // With neither a readable new list nor an installed one there is nothing to repair to:
    // installing the empty invalid list would wipe the folder.
    if (!effective->IsValid()) return false;
    if (!SyncFsManifestIsSafe(*effective)) {
        // its names would become paths: nothing of it is fetched or installed
        meta->DeleteResource(Symbol(candidate));
        jobManifest.mEffective = &mManifest;
        return false;
    }
    return DownloadFiles(*effective, progressName);
}

bool FileSystem::DownloadFiles(const Manifest& manifest, const String& progressName) {
    ComputeLocalHashes();
    std::set<String> have;
    for (const auto& [k, h] : mLocalHashes) have.insert(h);
    Ptr<ResourceConcreteLocation> temp = mOwner ? mOwner->GetTempLocation() : nullptr;
    if (!temp) return false;
    SyncFsProgressBatch progress(progressName, double(manifest.GetTotal()));
    double done = 0;
    bool result = true;
    for (const FileInfo* entry : manifest.GetFiles()) {
        const int64_t length = int64_t(uint32_t(entry->mContentLength));
        if (have.count(entry->mMd5)) {
            done += double(length);
        } else {
            bool ok;
            if (entry->mMd5 == kEmptyContentMd5) {
                ok = SyncFsStageEmptyContent(temp, entry->mMd5);
            } else {
                HttpHeaderMap headers;
                HttpResponse response;
                ok = HttpPerformDownload(entry->mUrl, temp, entry->mMd5, length, headers, response);
                if (ok && response.mBody != entry->mMd5) {
                    // what Temp held was not that content: fetch it again from the start
                    HttpHeaderMap again;
                    HttpResponse second;
                    ok = HttpPerformDownload(entry->mUrl, temp, entry->mMd5, 0, again, second) &&
                         second.mBody == entry->mMd5;
                }
            }
            if (ok) {
                done += double(length);
                have.insert(entry->mMd5);
            }
            result = ok;
        }
        progress.Report(done);
        if (!result) break;
    }
    return result;
}

bool FileSystem::Apply(Manifest& jobManifest) {
    Manifest* effective = jobManifest.mEffective ? jobManifest.mEffective : &mManifest;
    const bool emptyFirst = !mManifest.IsValid() && effective->GetTotal() == 0 && effective->GetFiles().empty();
    const bool ok = Install(*effective);
    if (effective == &jobManifest) {
        Ptr<ResourceConcreteLocation> meta = mOwner ? mOwner->GetMetaLocation() : nullptr;
        if (meta) {
            const Symbol candidate(CandidateName());
            if (ok) {
                meta->DeleteResource(Symbol(InstalledName()));
                if (RenameResource(meta, candidate, InstalledName(), true)) mOwner->SetETag(mName, mManifest.mETag);
            } else {
                meta->DeleteResource(candidate);
            }
        }
    }
    return ok && !emptyFirst;
}

bool FileSystem::Install(const Manifest& manifest) {
    Ptr<ResourceConcreteLocation> temp = mOwner ? mOwner->GetTempLocation() : nullptr;
    if (!temp || !mLocation || !SyncFsManifestIsSafe(manifest)) {
        mState = kOutOfSync;
        return false;
    }
    bool ok = true;
    ComputeLocalHashes();
    // Clear the folder, keeping each listed content once in Temp.
    for (auto it = mLocalHashes.begin(); it != mLocalHashes.end() && ok; ++it) {
        const Symbol& k = it->first;
        const String& h = it->second;
        const String n = mLocation->GetResourceName(k);
        mLocation->SetResourceAccess(k, kResourceWritable);
        if (manifest.HasMd5(h) && !temp->HasResource(Symbol(h))) {
            if (mLocation->HasResource(k)) ok = CopyResource(mLocation, k, temp, h, true);
        } else {
            DeleteResource(mLocation, n);
        }
    }
    if (ok) mLocalHashes.clear();
    // Fill it: the entry listed first of each content takes the Temp file, the others a copy.
    for (auto it = manifest.GetByMd5().begin(); it != manifest.GetByMd5().end() && ok; ++it) {
        const Symbol h(it->first);
        for (const FileInfo* entry = it->second; entry && ok; entry = entry->mNextSameMd5) {
            const Symbol name(entry->mName);
            if (mLocation->HasResource(name)) DeleteResource(mLocation, entry->mName);
            ok = CopyResource(temp, h, mLocation, entry->mName, entry->mNextSameMd5 == nullptr);
            if (ok) mLocalHashes[name] = it->first;
        }
    }
    if (&manifest != &mManifest) mManifest = manifest;
    mState = ok ? kInSync : kOutOfSync;
    return ok;
}

bool FileSystem::Verify() {
    if (!mManifest.IsValid()) {
        mState = kOutOfSync;
        return false;
    }
    Ptr<ResourceConcreteLocation> temp = mOwner ? mOwner->GetTempLocation() : nullptr;
    ComputeLocalHashes();
    size_t count = 0;
    std::vector<const FileInfo*> restore;
    // The hashes follow the files, so a later refresh does not count a removed file as held.
    std::map<Symbol, String> kept;
    for (const auto& [k, h] : mLocalHashes) {
        const String n = mLocation->GetResourceName(k);
        const FileInfo* head = mManifest.FindByMd5(h);
        if (!head) {
            DeleteResource(mLocation, n);
            continue;
        }
        bool named = false;
        for (const FileInfo* e = head; e && !named; e = e->mNextSameMd5) named = e->mName == n;
        if (named) {
            ++count;
            kept[k] = h;
        } else if (CopyResource(mLocation, k, temp, h, true)) {
            restore.push_back(head);
        } else {
            kept[k] = h;
        }
    }
    for (const FileInfo* e : restore) {
        if (CopyResource(temp, Symbol(e->mMd5), mLocation, e->mName, true)) {
            ++count;
            kept[Symbol(e->mName)] = e->mMd5;
        }
    }
    mLocalHashes.swap(kept);
    mState = count == mManifest.GetFiles().size() ? kInSync : kOutOfSync;
    return mState == kInSync;
}

bool FileSystem::DeleteAllFiles() {
    Ptr<ResourceConcreteLocation> temp = mOwner ? mOwner->GetTempLocation() : nullptr;
    ComputeLocalHashes();
    if (mLocation) {
        for (const auto& [k, h] : mLocalHashes) {
            const String n = mLocation->GetResourceName(k);
            mLocation->SetResourceAccess(k, kResourceWritable);
            if (temp && temp->HasResource(Symbol(h))) DeleteResource(mLocation, n);
            else if (mLocation->HasResource(k)) mLocation->DeleteResource(k);
        }
    }
    mLocalHashes.clear();
    mState = kOutOfSync;
    return true;
}

} // namespace SyncFs
