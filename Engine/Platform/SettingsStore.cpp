#include "Platform/SettingsStore.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <mutex>
#include <unordered_map>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "Platform/PlatformFile.h"
#include "Platform/PlatformFiles.h"
#include "Platform/SystemFolders.h"

namespace plat {
namespace {

constexpr std::string_view kHeader = "#QMSETTINGS 1";
constexpr uint64_t kMaxFileBytes = SettingsStore::kMaxFileBytes;
// Corrupt stores kept beside the file: <file>.corrupt, .corrupt.1, .corrupt.2.
constexpr int kCorruptCopies = 3;

std::string Folded(std::string_view name) {
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return key;
}

struct Value {
    std::string name;
    std::string text;
};

// Entries in first-written order, found through an index of folded names (so a large
// file costs no quadratic search).
template <class Entry>
struct Ordered {
    std::vector<Entry> entries;
    std::unordered_map<std::string, size_t> index;

    void clear() {
        entries.clear();
        index.clear();
    }
    Entry* Find(std::string_view name) {
        auto it = index.find(Folded(name));
        return it == index.end() ? nullptr : &entries[it->second];
    }
    Entry& FindOrAdd(std::string_view name) {
        auto [it, added] = index.try_emplace(Folded(name), entries.size());
        if (added) {
            entries.emplace_back();
            entries.back().name = std::string(name);
        }
        return entries[it->second];
    }
    bool Erase(std::string_view name) {
        auto it = index.find(Folded(name));
        if (it == index.end())
            return false;
        entries.erase(entries.begin() + it->second);
        index.clear();
        for (size_t i = 0; i < entries.size(); ++i)
            index.emplace(Folded(entries[i].name), i);
        return true;
    }
};

struct Group {
    std::string name;
    Ordered<Value> values;
};
using Settings = Ordered<Group>;

bool MustEscape(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '%' || c == '=' || c == '[' || c == ']' || c == '#';
}

void Escape(std::string_view in, std::string& out) {
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : in) {
        if (MustEscape(c)) {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            out.push_back(char(c));
        }
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// False for a raw byte that should have been escaped or a broken escape.
bool Unescape(std::string_view in, std::string* out) {
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        unsigned char c = in[i];
        if (c == '%') {
            if (i + 2 >= in.size())
                return false;
            int hi = HexDigit(in[i + 1]), lo = HexDigit(in[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            out->push_back(char(hi * 16 + lo));
            i += 2;
        } else if (MustEscape(c)) {
            return false;
        } else {
            out->push_back(char(c));
        }
    }
    return true;
}

// Parses a whole file. False for anything that is not the format.
bool Parse(std::string_view text, Settings* out) {
    out->clear();
    size_t end = text.find('\n');
    std::string_view first = text.substr(0, end);
    if (!first.empty() && first.back() == '\r')
        first.remove_suffix(1);
    if (first != kHeader)
        return false;
    Group* current = nullptr;
    std::string name, value;
    while (end != std::string_view::npos) {
        text.remove_prefix(end + 1);
        end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 2 ||
                !Unescape(line.substr(1, line.size() - 2), &name))
                return false;
            current = &out->FindOrAdd(name);
            continue;
        }
        size_t eq = line.find('=');
        if (!current || eq == std::string_view::npos || !Unescape(line.substr(0, eq), &name) ||
            !Unescape(line.substr(eq + 1), &value))
            return false;
        current->values.FindOrAdd(name).text = value;
    }
    return true;
}

std::string Format(const Settings& s) {
    std::string text(kHeader);
    text.push_back('\n');
    for (const Group& g : s.entries) {
        text.push_back('[');
        Escape(g.name, text);
        text += "]\n";
        for (const Value& v : g.values.entries) {
            Escape(v.name, text);
            text.push_back('=');
            Escape(v.text, text);
            text.push_back('\n');
        }
    }
    return text;
}

// kUnreadable: the file is there but could not be read (a folder, no permission, an
// I/O error); kCorrupt: it was read and is not the format.
enum class LoadResult { kAbsent, kLoaded, kUnreadable, kCorrupt };

LoadResult Load(const std::string& path, Settings* out) {
    out->clear();
    PlatformFile file = PlatformFile::Open(path.c_str(), kFileRead, kOpenExisting);
    if (!file.IsOpen())
        return errno == ENOENT ? LoadResult::kAbsent : LoadResult::kUnreadable;
    uint64_t size = 0;
    if (!file.GetSize(&size))
        return LoadResult::kUnreadable;
    if (size > kMaxFileBytes)
        return LoadResult::kCorrupt;
    std::string text(size_t(size), '\0');
    size_t got = 0;
    if (!file.ReadAt(0, text.data(), text.size(), &got))
        return LoadResult::kUnreadable;
    text.resize(got);
    if (Parse(text, out))
        return LoadResult::kLoaded;
    out->clear();  // nothing of a corrupt file is trusted, not even the part before the fault
    return LoadResult::kCorrupt;
}

bool ValidName(std::string_view name) {
    return name.size() <= SettingsStore::kMaxNameBytes && name.find('\0') == std::string_view::npos;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Serialises writers: threads of this process through the mutex, processes through
// flock on the store's folder (flock locks belong to the open file, so the mutex is
// still needed between threads sharing nothing else).
std::mutex gWriteMutex;

class WriteLock {
public:
    explicit WriteLock(const std::string& folder) : mHold(gWriteMutex) {
        mFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (mFd >= 0) {
            while (::flock(mFd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~WriteLock() {
        if (mFd >= 0)
            ::close(mFd);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    std::lock_guard<std::mutex> mHold;
    int mFd = -1;
};

// Loads under the write lock, lets `change` edit the settings (false: nothing to
// write) and writes the result back.
template <class Change>
bool Update(const std::string& path, Change change) {
    if (path.empty())
        return false;
    std::string folder = FolderOf(path);
    if (!MakeFolder(folder.c_str()))
        return false;
    WriteLock lock(folder);
    Settings s;
    LoadResult loaded = Load(path, &s);
    // What cannot be read now might be read later: never replace it.
    if (loaded == LoadResult::kUnreadable || !change(s))
        return false;
    // Keep what could not be read for a person to look at; when it cannot be kept, it is
    // not written over either.
    if (loaded == LoadResult::kCorrupt && !MoveAsideKeepingNewest(path.c_str(), ".corrupt", kCorruptCopies))
        return false;
    std::string text = Format(s);
    if (text.size() > kMaxFileBytes)
        return false;  // it could not be read back
    return WriteFileAtomically(path.c_str(), text.data(), text.size());
}

}  // namespace

std::string SettingsStore::DefaultPath() {
    std::string config = ConfigFolder();
    if (config.empty())
        return {};
    return (config == "/" ? std::string() : config) + "/Quillmark Games/settings.txt";
}

bool SettingsStore::SetString(std::string_view group, std::string_view name,
                              std::string_view value) {
    if (!ValidName(group) || !ValidName(name) || value.size() > kMaxValueBytes ||
        value.find('\0') != std::string_view::npos)
        return false;
    return Update(mPath, [&](Settings& s) {
        s.FindOrAdd(group).values.FindOrAdd(name).text = value;
        return true;
    });
}

bool SettingsStore::SetInt(std::string_view group, std::string_view name, int32_t value) {
    return SetString(group, name, std::to_string(value));
}

bool SettingsStore::GetString(std::string_view group, std::string_view name,
                              std::string* out) const {
    Settings s;
    if (!out || Load(mPath, &s) != LoadResult::kLoaded)
        return false;
    Group* g = s.Find(group);
    Value* v = g ? g->values.Find(name) : nullptr;
    if (!v)
        return false;
    *out = v->text;
    return true;
}

bool SettingsStore::GetInt(std::string_view group, std::string_view name, int32_t* out) const {
    std::string text;
    if (!out || !GetString(group, name, &text) || text.empty() || text[0] == '+')
        return false;
    int32_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    if (ec != std::errc() || ptr != end)
        return false;
    *out = value;
    return true;
}

bool SettingsStore::Remove(std::string_view group, std::string_view name) {
    return Update(mPath, [&](Settings& s) {
        Group* g = s.Find(group);
        if (!g || !g->values.Erase(name))
            return false;
        if (g->values.entries.empty())
            s.Erase(group);
        return true;
    });
}

}  // namespace plat
