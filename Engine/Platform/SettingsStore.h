#pragma once
// The user's settings in groups of named text values, the engine's registry of
// "Software\Quillmark Games\" values. Everything lives in one text file
// (format: docs/settings-store.md), so group and value names are only data in that
// file: no name, whatever bytes it holds ("..", "/", "\"), ever becomes a path.
//
// Names compare without regard to ASCII case and keep the spelling they were first
// written with. Every call reads or rewrites the file, so other processes and other
// store objects on the same file see a change at once. A file that does not follow
// the format reads as empty, and the next write sets it aside as <file>.corrupt (the
// three newest such copies kept: .corrupt, .corrupt.1, .corrupt.2) and starts a new
// one, or fails when it cannot be set aside; a file that is there but cannot be read
// (no permission, I/O error) also reads as empty, but writes then fail rather than
// replace it. Any number of threads may read while others write: a writer replaces
// the file in one step (WriteFileAtomically), and writers of all processes take turns
// through a lock on the store's folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

class SettingsStore {
public:
    // Longest value text a write accepts, in bytes.
    static constexpr size_t kMaxValueBytes = 259;
    // Longest group or value name, in bytes.
    static constexpr size_t kMaxNameBytes = 255;
    // Largest store file read or written; a larger file reads as corrupt.
    static constexpr size_t kMaxFileBytes = size_t(1) << 20;

    // The store kept in the file `path`.
    explicit SettingsStore(std::string path) : mPath(std::move(path)) {}

    // ConfigFolder() + "/Quillmark Games/settings.txt"; empty when there is no
    // config folder.
    static std::string DefaultPath();

    const std::string& GetPath() const { return mPath; }

    // Stores `value` as `name` in `group`, making the group, the file and its folder
    // as needed. False, with the file unchanged, for a value over kMaxValueBytes, a
    // name over kMaxNameBytes, a zero byte in any of the three, a file that would
    // grow past kMaxFileBytes, or a failed write.
    bool SetString(std::string_view group, std::string_view name, std::string_view value);

    // SetString with the value as signed decimal text ("-5").
    bool SetInt(std::string_view group, std::string_view name, int32_t value);

    // The text of `name` in `group`: true and *out := the text; false, *out
    // untouched, when the group, the value or a readable file is absent.
    bool GetString(std::string_view group, std::string_view name, std::string* out) const;

    // The value read as signed decimal text (an optional '-' and digits, nothing
    // else) in the 32-bit range; false, *out untouched, otherwise.
    bool GetInt(std::string_view group, std::string_view name, int32_t* out) const;

    // Removes `name` from `group` (and the group once empty). True when it was there
    // and the file was rewritten.
    bool Remove(std::string_view group, std::string_view name);

private:
    std::string mPath;
};

}  // namespace plat
