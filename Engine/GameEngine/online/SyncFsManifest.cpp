#include "online/SyncFsManifest.h"

#include "core/Symbol.h"
#include "resource/ResourceConcreteLocation.h"
#include "resource/ResourceDirectory.h"
#include "stream/DataStream.h"

namespace SyncFs {

Manifest::~Manifest() {
    for (FileInfo* entry : mFiles) delete entry;
}

void Manifest::Clear() {
    for (FileInfo* entry : mFiles) delete entry;
    mFiles.clear();
    mByMd5.clear();
    mTotal = 0;
    mValid = false;
}

void Manifest::AddFile(FileInfo* entry) {
    mFiles.push_back(entry);
    mTotal += uint32_t(entry->mContentLength);
    FileInfo*& head = mByMd5[entry->mMd5];
    entry->mNextSameMd5 = head;
    head = entry;
}

Manifest& Manifest::operator=(const Manifest& other) {
    if (this == &other) return *this;
    Clear();
    mValid = other.mValid;
    mFsk = other.mFsk;
    mETag = other.mETag;
    for (const FileInfo* source : other.mFiles) {
        FileInfo* copy = new FileInfo;
        copy->mName = source->mName;
        copy->mUrl = source->mUrl;
        copy->mMd5 = source->mMd5;
        copy->mContentLength = source->mContentLength;
        AddFile(copy);
    }
    return *this;
}

bool Manifest::operator==(const Manifest& other) const {
    if (!mValid || !other.mValid) return mValid == other.mValid;
    if (mFiles.size() != other.mFiles.size()) return false;
    for (size_t i = 0; i < mFiles.size(); ++i) {
        const FileInfo& a = *mFiles[i];
        const FileInfo& b = *other.mFiles[i];
        if (a.mName != b.mName || a.mMd5 != b.mMd5 || a.mContentLength != b.mContentLength || a.mUrl != b.mUrl)
            return false;
    }
    return true;
}

FileInfo* Manifest::FindByMd5(const String& md5) const {
    auto it = mByMd5.find(md5);
    return it == mByMd5.end() ? nullptr : it->second;
}

bool Manifest::LoadFromStream(const Ptr<DataStream>& stream) {
    Clear();
    ManifestParser parser(this);
    mValid = parser.Parse(stream);
    return mValid;
}

bool Manifest::Load(const Ptr<ResourceConcreteLocation>& location, const Symbol& name) {
    if (!location) return false;
    Ptr<DataStream> stream = location->OpenResource(name, kResourceModeRead, 0);
    if (!stream) return false;
    return LoadFromStream(stream);
}

namespace {

// The paths whose events build a manifest, bottom of the stack first.
const std::vector<JsonEvent::Event>& SyncFsManifestTopPattern() {
    static const std::vector<JsonEvent::Event> pattern{JsonEvent::Event::Of(JsonEvent::eMapStart)};
    return pattern;
}
const std::vector<JsonEvent::Event>& SyncFsManifestObjectPattern() {
    static const std::vector<JsonEvent::Event> pattern{
        JsonEvent::Event::Of(JsonEvent::eMapStart), JsonEvent::Event::Text(JsonEvent::eMapKey, "objects"),
        JsonEvent::Event::Of(JsonEvent::eArrayStart), JsonEvent::Event::Of(JsonEvent::eMapStart)};
    return pattern;
}

} // namespace

ManifestParser::~ManifestParser() {
    delete mCurrent; // an entry left open by a parse error is not added
}

bool ManifestParser::Parse(const Ptr<DataStream>& stream) {
    if (!stream) return false;
    JsonEvent::StreamParser parser(*this);
    bool ok = true;
    uint64_t offset = 0;
    char buffer[1024];
    for (;;) {
        DataStreamIORequest request;
        request.mpBuffer = buffer;
        request.mSize = sizeof buffer;
        request.mOffset = offset;
        const bool read = stream->Read(request) && request.mBytesDone > 0;
        if (!read) {
            ok = parser.Finish() && ok;
            break;
        }
        // after an error the rest is still read, as a reader of a broken stream would
        ok = parser.Feed(buffer, request.mBytesDone) && ok;
        offset += request.mBytesDone;
    }
    return ok && mPath.empty();
}

size_t ManifestParser::MatchPath(const std::vector<JsonEvent::Event>& pattern) const {
    if (mPath.size() < pattern.size()) return 0;
    for (size_t i = 0; i < pattern.size(); ++i)
        if (!mPath[i].Equals(pattern[i])) return 0;
    return pattern.size();
}

bool ManifestParser::IsKeyAt(const char* text, size_t m) const {
    return mPath.size() == m + 1 && mPath.back().mKind == JsonEvent::eMapKey && mPath.back().mText == text;
}

void ManifestParser::OnEvent(const JsonEvent::Event& event) {
    using namespace JsonEvent;
    const EventKind kind = event.mKind;
    if (kind == eMapStart || kind == eArrayStart || kind == eMapKey) mPath.push_back(event);
    if (size_t m = MatchPath(SyncFsManifestTopPattern())) OnManifestEvent(event, m);
    if (size_t m = MatchPath(SyncFsManifestObjectPattern())) OnObjectEvent(event, m);
    if ((kind == eMapEnd || kind == eArrayEnd) && !mPath.empty()) mPath.pop_back();
    const bool value = kind == eNull || kind == eBoolean || kind == eInteger || kind == eDouble || kind == eString ||
                       kind == eMapEnd || kind == eArrayEnd;
    if (value && !mPath.empty() && mPath.back().mKind == eMapKey) mPath.pop_back();
}

void ManifestParser::OnManifestEvent(const JsonEvent::Event& event, size_t m) {
    if (event.mKind == JsonEvent::eString && IsKeyAt("fsk", m)) mManifest->mFsk = event.mText;
}

void ManifestParser::OnObjectEvent(const JsonEvent::Event& event, size_t m) {
    if (mPath.size() == m) {
        if (event.mKind == JsonEvent::eMapStart) {
            delete mCurrent;
            mCurrent = new FileInfo;
        } else if (event.mKind == JsonEvent::eMapEnd && mCurrent) {
            mManifest->AddFile(mCurrent);
            mCurrent = nullptr;
        }
        return;
    }
    if (!mCurrent) return;
    if (event.mKind == JsonEvent::eString) {
        if (IsKeyAt("name", m)) mCurrent->mName = event.mText;
        else if (IsKeyAt("md5", m)) mCurrent->mMd5 = event.mText;
        else if (IsKeyAt("url", m)) mCurrent->mUrl = event.mText;
    } else if (event.mKind == JsonEvent::eInteger && IsKeyAt("content-length", m)) {
        mCurrent->mContentLength = event.mValue.mInteger;
    }
}

} // namespace SyncFs
