#include "stream/ResourceAddress.h"

#include <functional>
#include <set>
#include <mutex>

#include "stream/ResourceAddressResolver.h"

namespace {

const char* const kSchemeWords[kAddressKindCount] = {
    "", "locator", "file", "http", "logical", "qmcache", "qmarch", "bundle", "winexe", "ps3save", "memory",
};

using View = std::string_view;

// The intern set. Workers parse and resolve addresses too (stream lanes, job threads),
// so the set takes its own lock; an intern is a lookup in a small tree.
struct InternSet {
    std::mutex mLock;
    std::set<ResourceAddress> mEntries;
};

InternSet& Interned() {
    static InternSet* set = new InternSet(); // never destroyed: addresses may be interned during exit
    return *set;
}

// Kinds whose address is a name alone, never a container or a member.
bool IsPlainKind(int32_t kind) {
    return kind == kAddressEmpty || kind == kAddressLocator || kind == kAddressCache || kind == kAddressSave ||
           kind == kAddressMemory;
}

bool HasNoDoubleSlash(View text) { return text.find("//") == View::npos; }

ResourceAddressString EmptyString() { return ResourceAddressString(); }

const ResourceAddress* InternString(const ResourceAddressString& a) { return ResourceAddress::Intern(ResourceAddress(a)); }

// Three slashes, then each run of non-slash characters followed by one slash when the
// path had one after it: /a//b/ gives ///a/b/.
String CanonicalFolderPath(View path) {
    String out = "///";
    size_t i = 0;
    while (i < path.size()) {
        if (path[i] == '/') {
            ++i;
            continue;
        }
        size_t end = path.find('/', i);
        if (end == View::npos) {
            out.append(path.substr(i));
            break;
        }
        out.append(path.substr(i, end - i));
        out.push_back('/');
        i = end + 1;
    }
    return out;
}

// Rule P: text beginning with a slash.
ResourceAddressString ParseAbsolutePath(View text) {
    if (text.back() == '/') return ResourceAddressString(kAddressFile, CanonicalFolderPath(text), nullptr);
    const size_t slash = text.rfind('/');
    const View file = text.substr(slash + 1);
    if (!IsValidResourceName(file)) return EmptyString();
    const ResourceAddress folder(Symbol(View(CanonicalFolderPath(text.substr(0, slash + 1)))), kAddressFile);
    return ResourceAddressString(kAddressFile, String(file), ResourceAddress::Intern(folder));
}

// Rule D: D:/data/x.prop, and the network forms //server/share:/x. The text is read
// whole, "!" included.
ResourceAddressString ParseDrivePath(View text) {
    const size_t colon = text.find(':');
    if (colon == View::npos) return EmptyString();
    View drive = text.substr(0, colon);
    String prefix;
    if (drive.find('/') == View::npos) {
        prefix = String("///").append(drive).append(":");
    } else {
        const size_t first = drive.find_first_not_of('/');
        if (first == View::npos) return EmptyString();
        drive = drive.substr(first);
        const size_t slash = drive.find('/');
        if (slash == View::npos)
            prefix = String("///").append(drive).append(":");
        else if (drive.find('/', slash + 1) == View::npos && slash + 1 != drive.size())
            prefix = String("//").append(drive).append(":");
        else
            return EmptyString();
    }
    const View path = text.substr(colon + 1);
    if (path.empty()) return EmptyString();
    if (path.back() == '/') return ResourceAddressString(kAddressFile, prefix.append(path), nullptr);
    const size_t slash = path.rfind('/');
    if (slash == View::npos) return EmptyString();
    const View file = path.substr(slash + 1);
    const View folder = path.substr(0, slash + 1);
    if (!IsValidResourceName(file) || !HasNoDoubleSlash(folder)) return EmptyString();
    const ResourceAddress folderAddress(Symbol(View(prefix.append(folder))), kAddressFile);
    return ResourceAddressString(kAddressFile, String(file), ResourceAddress::Intern(folderAddress));
}

// Rule F: the rest after "file:".
ResourceAddressString ParseFileScheme(View rest) {
    const size_t colon = rest.find(':');
    if (colon == View::npos) return !rest.empty() && rest[0] == '/' ? ParseAbsolutePath(rest) : EmptyString();
    if (colon + 1 < rest.size() && rest[colon + 1] == '/') return ParseDrivePath(rest);
    return EmptyString();
}

// Rule H: the rest after "http:".
ResourceAddressString ParseHttpScheme(View rest) {
    if (rest.size() > 2 && rest.substr(0, 2) == "//") return ResourceAddressString(kAddressHttp, String(rest), nullptr);
    return EmptyString();
}

// Rule L: the rest after "logical:", <Name>/... .
ResourceAddressString ParseLogicalScheme(View rest) {
    const size_t first = rest.find_first_not_of('/');
    rest = first == View::npos ? View() : rest.substr(first);
    const size_t slash = rest.find('/');
    if (slash == View::npos || rest.size() <= 3 || rest[0] != '<' || slash == 0 || rest[slash - 1] != '>')
        return EmptyString();
    if (rest.back() == '/') return ResourceAddressString(kAddressLogical, String(rest), nullptr);
    const size_t last = rest.rfind('/');
    const View file = rest.substr(last + 1);
    const View folder = rest.substr(0, last + 1);
    if (!IsValidResourceName(file) || !HasNoDoubleSlash(folder)) return EmptyString();
    const ResourceAddress location(Symbol(folder), kAddressLogical);
    return ResourceAddressString(kAddressLogical, String(file), ResourceAddress::Intern(location));
}

// A member part "m!rest": the member before the first "!", the new remainder after it.
void SplitMember(View text, String& member, String& remainder) {
    const size_t bang = text.find('!');
    if (bang == View::npos) {
        member = String(text);
        remainder.clear();
    } else if (bang == 0) {
        member.clear();
        remainder.clear();
    } else {
        member = String(text.substr(0, bang));
        remainder = String(text.substr(bang + 1));
    }
}

ResourceAddressString ParseText(View original, int32_t defaultKind, String& remainder) {
    remainder.clear();
    if (original.empty()) return EmptyString();
    const bool hasBang = original.find('!') != View::npos;
    const bool hasColon = original.find(':') != View::npos;
    if (!hasBang && !hasColon && original[0] != '/' && original[0] != '\\')
        return ResourceAddressString(defaultKind, String(original), nullptr);

    String normal(original);
    for (char& c : normal)
        if (c == '\\') c = '/';
    const View text(normal);
    const size_t bang = text.find('!');
    const View head = text.substr(0, bang);
    const View tail = bang == View::npos ? View() : text.substr(bang + 1);
    remainder = String(tail);

    const size_t colon = head.find(':');
    if (colon == View::npos) {
        if (head.empty()) return EmptyString();
        if (head[0] == '/') return ParseAbsolutePath(head);
        if (IsValidResourceName(head)) return ResourceAddressString(defaultKind, String(head), nullptr);
        return EmptyString();
    }
    if (colon == 0 || colon + 1 == head.size()) return EmptyString();

    const View prefix = head.substr(0, colon);
    const View rest = head.substr(colon + 1);
    int32_t kind = 0;
    for (int32_t k = 1; k < kAddressKindCount; ++k)
        if (prefix == kSchemeWords[k]) {
            kind = k;
            break;
        }

    switch (kind) {
    case 0:
        if (rest[0] == '/') return ParseDrivePath(text);
        if (defaultKind != kAddressEmpty) return ResourceAddressString(defaultKind, String(head), nullptr);
        return EmptyString();
    case kAddressLocator:
    case kAddressCache:
    case kAddressSave:
    case kAddressMemory: {
        const size_t first = rest.find_first_not_of('/');
        const View name = first == View::npos ? View() : rest.substr(first);
        if (!IsValidResourceName(name)) return EmptyString();
        return ResourceAddressString(kind, String(name), nullptr);
    }
    case kAddressFile:
        return ParseFileScheme(rest);
    case kAddressHttp:
        return ParseHttpScheme(rest);
    case kAddressLogical:
        return ParseLogicalScheme(rest);
    case kAddressArchive:
    case kAddressBundle: {
        String fileRemainder;
        const ResourceAddressString file = ParseText(text.substr(colon + 1), kAddressLocator, fileRemainder);
        if (ResourceAddress(file).IsEmpty()) {
            remainder.clear();
            return EmptyString();
        }
        const ResourceAddress* fileAddress = InternString(file);
        if (fileRemainder.empty()) {
            remainder.clear();
            return ResourceAddressString(kind, String(), fileAddress);
        }
        const ResourceAddress* location = ResourceAddress::Intern(ResourceAddress(Symbol(), kind, fileAddress));
        String member;
        SplitMember(fileRemainder, member, remainder);
        return ResourceAddressString(kind, std::move(member), location);
    }
    case kAddressProgram: {
        if (tail.empty()) return ResourceAddressString(kAddressProgram, String(rest), nullptr);
        const ResourceAddress* container = ResourceAddress::Intern(ResourceAddress(Symbol(rest), kAddressProgram));
        String member;
        SplitMember(tail, member, remainder);
        return ResourceAddressString(kAddressProgram, std::move(member), container);
    }
    default:
        return EmptyString();
    }
}

} // namespace

const char* GetAddressSchemeWord(int32_t kind) {
    return kind >= 0 && kind < kAddressKindCount ? kSchemeWords[kind] : "";
}

bool IsValidResourceName(std::string_view text) { return text.find_first_of("!*/<>?") == View::npos; }

void ParseResourceAddress(std::string_view text, int32_t defaultKind, ResourceAddressString& address,
                          String& remainder) {
    address = ParseText(text, defaultKind, remainder);
    // Kind 0 is the empty address whatever else the parse produced (a plain name read
    // with default kind 0).
    if (address.mKind == kAddressEmpty) address.Clear();
    if (address.mKind == kAddressEmpty) remainder.clear();
}

// ---- ResourceAddress ----

const ResourceAddress& ResourceAddress::Empty() {
    static const ResourceAddress empty;
    return empty;
}

ResourceAddress::ResourceAddress(const String& text) : ResourceAddress(ResourceAddressString(text)) {}
ResourceAddress::ResourceAddress(const char* text) : ResourceAddress(ResourceAddressString(text)) {}
ResourceAddress::ResourceAddress(const String& text, int32_t defaultKind)
    : ResourceAddress(ResourceAddressString(text, defaultKind)) {}
ResourceAddress::ResourceAddress(const char* text, int32_t defaultKind)
    : ResourceAddress(ResourceAddressString(text, defaultKind)) {}

ResourceAddress::ResourceAddress(const ResourceAddressString& address)
    : mKind(address.mKind), mName(View(address.mName)), mpParent(address.mpParent) {}

ResourceAddress& ResourceAddress::operator=(const String& text) { return *this = ResourceAddress(text); }

ResourceAddress& ResourceAddress::operator=(const ResourceAddressString& address) {
    return *this = ResourceAddress(address);
}

ResourceAddress ResourceAddress::FromKindAndName(int32_t kind, const String& text, bool resolve) {
    if (kind < 0 || kind >= kAddressKindCount) return ResourceAddress();
    ResourceAddress result;
    if (kind == kAddressEmpty) {
        result = ResourceAddress(text);
    } else {
        result = ResourceAddress(String(kSchemeWords[kind]).append(":").append(text));
        if (result.mKind != kind) return ResourceAddress();
    }
    if (resolve && !result.IsEmpty()) result = result.Resolve();
    return result;
}

Symbol ResourceAddress::GetResourceName() const {
    return IsPlainKind(mKind) || mpParent ? mName : Symbol();
}

bool ResourceAddress::IsLocation() const {
    switch (mKind) {
    case kAddressFile:
    case kAddressProgram:
    case kAddressSave:
        return !mpParent && !mName.IsEmpty();
    case kAddressArchive:
    case kAddressBundle:
        return mpParent && mName.IsEmpty();
    default:
        return false;
    }
}

bool ResourceAddress::IsConcrete() const {
    for (const ResourceAddress* a = this; a; a = a->mpParent)
        if (a->mKind == kAddressLocator || a->mKind == kAddressLogical) return false;
    return true;
}

bool operator<(const ResourceAddress& a, const ResourceAddress& b) {
    if (a.mKind != b.mKind) return a.mKind < b.mKind;
    if (a.mName.mCrc64 != b.mName.mCrc64) return a.mName.mCrc64 < b.mName.mCrc64;
    return std::less<const ResourceAddress*>()(a.mpParent, b.mpParent);
}

String ResourceAddress::AsString() const {
    if (mKind == kAddressEmpty) return String();
    const char* word = GetAddressSchemeWord(mKind);
    if (IsPlainKind(mKind) || !mpParent) return String(word).append(":").append(mName.CRCAsCString());
    String parent = mpParent->AsString();
    if (mName.IsEmpty()) return String(word).append(":").append(parent);
    bool bang = true;
    if (mKind == kAddressFile || mKind == kAddressHttp) bang = false;
    if (mKind == kAddressLogical)
        bang = !(mpParent->mKind == kAddressFile || mpParent->mKind == kAddressHttp ||
                 mpParent->mKind == kAddressLogical);
    if (bang) parent.append("!");
    return parent.append(mName.CRCAsCString());
}

const ResourceAddress* ResourceAddress::Intern(const ResourceAddress& address) {
    InternSet& set = Interned();
    std::lock_guard<std::mutex> lock(set.mLock);
    return &*set.mEntries.insert(address).first;
}

void ResourceAddress::ReleaseCache() {
    InternSet& set = Interned();
    std::lock_guard<std::mutex> lock(set.mLock);
    // Unlink first so that no entry refers to another while the set is torn down; the
    // order is broken from here on, so the set is emptied at once.
    for (const ResourceAddress& entry : set.mEntries) const_cast<ResourceAddress&>(entry).mpParent = nullptr;
    set.mEntries.clear();
}

int32_t ResourceAddress::GetInternCount() {
    InternSet& set = Interned();
    std::lock_guard<std::mutex> lock(set.mLock);
    return int32_t(set.mEntries.size());
}

ResourceAddress ResourceAddress::MakeChildAddress(const Symbol& name) const {
    if (!IsLocation()) return ResourceAddress();
    return ResourceAddress(name, mKind, Intern(*this));
}

ResourceAddressString ResourceAddress::MakeChildAddress(const String& name) const {
    if (!IsLocation()) return ResourceAddressString();
    return ResourceAddressString(mKind, name, Intern(*this));
}

ResourceAddress ResourceAddress::MakeContainerAddress(int32_t kind) const {
    if (IsEmpty()) return ResourceAddress();
    return ResourceAddress(Symbol(), kind, Intern(*this));
}

ResourceAddress ResourceAddress::Resolve() const {
    const bool named = mKind == kAddressLocator || mKind == kAddressLogical;
    if (!named && (!mpParent || mpParent->IsConcrete())) return *this;
    if (mpParent) {
        const ResourceAddress parent = mpParent->Resolve();
        if (parent.IsEmpty()) return ResourceAddress();
        return ResourceAddress(mName, mKind == kAddressLogical ? parent.mKind : mKind, Intern(parent));
    }
    ResourceAddress location;
    if (mKind == kAddressLocator)
        location = ResourceAddressResolver::Get().FindResourceLocation(mName);
    else if (mKind == kAddressLogical)
        location = ResourceAddressResolver::Get().FindConcreteLocationByName(mName);
    if (location.IsEmpty()) return ResourceAddress();
    const Symbol resource = GetResourceName();
    if (resource.IsEmpty()) return location;
    return ResourceAddress(resource, location.mKind, Intern(location));
}

const ResourceAddress* ResourceAddress::GetResolvedLocation() const {
    const ResourceAddress resolved = Resolve();
    if (IsPlainKind(resolved.mKind) || resolved.IsEmpty()) return &Empty();
    const ResourceAddress* at = &resolved;
    while (at->mpParent && !at->mName.IsEmpty()) at = at->mpParent;
    return Intern(*at);
}

// ---- ResourceAddressString ----

ResourceAddressString::ResourceAddressString(const String& text) : ResourceAddressString(text, kAddressLocator) {}
ResourceAddressString::ResourceAddressString(const char* text)
    : ResourceAddressString(String(text ? text : ""), kAddressLocator) {}
ResourceAddressString::ResourceAddressString(const char* text, int32_t defaultKind)
    : ResourceAddressString(String(text ? text : ""), defaultKind) {}

ResourceAddressString::ResourceAddressString(const String& text, int32_t defaultKind) {
    String remainder;
    ParseResourceAddress(text, defaultKind, *this, remainder);
}

String ResourceAddressString::GetResourceName() const {
    return IsPlainKind(mKind) || mpParent ? mName : String();
}

bool operator<(const ResourceAddressString& a, const ResourceAddressString& b) {
    return ResourceAddress(a) < ResourceAddress(b);
}

String ResourceAddressString::AsString() const { return ResourceAddress(*this).AsString(); }

const ResourceAddress* ResourceAddressString::GetResolvedLocation() const {
    return ResourceAddress(*this).GetResolvedLocation();
}
