#pragma once
// The file list of a synchronised file system: a JSON document
//   {"fsk": "...", "objects": [{"name": ..., "url": ..., "md5": ..., "content-length": N}, ...]}
// read into entries kept in list order and chained by MD5 (the newest entry of an MD5 heads
// its chain; each entry points to the one of that MD5 listed before it). Unknown keys, values
// of other types and anything nested deeper inside an entry are ignored; an integer that does
// not fit in 32 bits makes the document invalid.
#include <cstdint>
#include <map>
#include <vector>

#include "core/Ptr.h"
#include "core/String.h"
#include "online/JsonEvent.h"

class DataStream;
class ResourceConcreteLocation;
class Symbol;

namespace SyncFs {

struct FileInfo {
    String mName;
    String mUrl;
    String mMd5;
    int32_t mContentLength = 0; // used as an unsigned byte count
    FileInfo* mNextSameMd5 = nullptr; // the entry of this MD5 listed before this one
};

class Manifest {
public:
    Manifest() = default;
    Manifest(const Manifest& other) { *this = other; }
    ~Manifest();
    // Deep copy: entries, total, chains, validity, fsk and entity tag.
    Manifest& operator=(const Manifest& other);
    // Two invalid manifests are equal, an invalid one equals no valid one; valid ones are
    // equal when their entries match position by position (name, md5, length, url). Total,
    // fsk and entity tag are not compared.
    bool operator==(const Manifest& other) const;
    bool operator!=(const Manifest& other) const { return !(*this == other); }

    // Deletes every entry; total 0, not valid. fsk and entity tag stay.
    void Clear();
    // Takes ownership of entry, appends it and makes it the head of its MD5 chain.
    void AddFile(FileInfo* entry);
    // Clear, then parse the stream; entries completed before an error stay listed.
    bool LoadFromStream(const Ptr<DataStream>& stream);
    // LoadFromStream of the named resource; false, the manifest untouched, when it cannot
    // be opened.
    bool Load(const Ptr<ResourceConcreteLocation>& location, const Symbol& name);

    // The head of the MD5's chain (the entry of that MD5 listed last), or null.
    FileInfo* FindByMd5(const String& md5) const;
    bool HasMd5(const String& md5) const { return mByMd5.count(md5) != 0; }

    uint32_t GetTotal() const { return mTotal; }
    bool IsValid() const { return mValid; }
    const std::vector<FileInfo*>& GetFiles() const { return mFiles; }
    const std::map<String, FileInfo*>& GetByMd5() const { return mByMd5; }

    uint32_t mTotal = 0; // wraps like the 32-bit sum it is
    bool mValid = false;
    String mFsk;
    String mETag;
    Manifest* mEffective = nullptr; // set by a refresh: the manifest it decided to install

private:
    std::vector<FileInfo*> mFiles;
    std::map<String, FileInfo*> mByMd5;
};

// Builds a manifest from JSON events; made on the stack by Manifest::LoadFromStream.
class ManifestParser : public JsonEvent::Handler {
public:
    explicit ManifestParser(Manifest* manifest) : mManifest(manifest) {}
    ~ManifestParser() override;
    // Reads the stream in 1,024-byte blocks to its end; true when the document parsed and
    // every map and array was closed.
    bool Parse(const Ptr<DataStream>& stream);
    void OnEvent(const JsonEvent::Event& event) override;

private:
    size_t MatchPath(const std::vector<JsonEvent::Event>& pattern) const;
    bool IsKeyAt(const char* text, size_t m) const;
    void OnManifestEvent(const JsonEvent::Event& event, size_t m);
    void OnObjectEvent(const JsonEvent::Event& event, size_t m);

    std::vector<JsonEvent::Event> mPath;
    Manifest* mManifest;
    FileInfo* mCurrent = nullptr;
};

} // namespace SyncFs
