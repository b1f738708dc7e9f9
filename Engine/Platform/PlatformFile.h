#pragma once
// An open file on disk, moved about by value. All transfers carry their own
// offset (pread/pwrite), so one file serves any number of readers and writers on
// any number of threads at once without a shared position. Paths are UTF-8 and
// taken verbatim: '/' separates folders, '\' is an ordinary character.
#include <cstddef>
#include <cstdint>

namespace plat {

// Access bits of PlatformFile::Open.
enum : unsigned { kFileRead = 1u, kFileWrite = 2u };

// Creation kinds of PlatformFile::Open.
enum FileCreation : int {
    kCreateAlways = 0,  // make the file, truncating one that exists
    kOpenAlways = 1,    // open the file, making it empty when absent
    kOpenExisting = 2,  // open the file; fail when absent
    kCreateNew = 3,     // make the file; fail when anything (a file, a folder, a link) has the name
    kCreateAlwaysNoFollow = 4, // as kCreateAlways, but fail when the name is a link
};

class PlatformFile {
public:
    PlatformFile() = default;
    ~PlatformFile();
    PlatformFile(PlatformFile&& other) noexcept;
    PlatformFile& operator=(PlatformFile&& other) noexcept;
    PlatformFile(const PlatformFile&) = delete;
    PlatformFile& operator=(const PlatformFile&) = delete;

    // Opens `path` with `access` (kFileRead | kFileWrite, at least one, no other bit)
    // and a creation kind 0..3. Any other kind or access, a folder, or a system
    // refusal gives a closed file (IsOpen false). New files get mode 0666 less the
    // umask. Create-always empties an existing file even for read-only access. Other
    // openers of the same file are never shut out (there are no share modes).
    static PlatformFile Open(const char* path, unsigned access, int creation);

    // A new, empty, readable and writable file in the temporary folder that no name
    // on disk leads to: it vanishes when the last handle on it closes, even when the
    // process dies. Closed file on failure.
    static PlatformFile CreateTemporary();

    bool IsOpen() const { return mFd >= 0; }

    // A second handle on the same open file (for windows onto it); closed on failure.
    PlatformFile Duplicate() const;

    // Reads up to `size` bytes at `offset`. True with *done = bytes read, which is
    // less than `size` only at the end of the file (0 at or beyond it). False on a
    // closed file or a system error, *done then the bytes read before the error (0 for
    // a closed file). `done` may be null.
    bool ReadAt(uint64_t offset, void* buffer, size_t size, size_t* done) const;

    // Writes all `size` bytes at `offset`, growing the file as needed. True with
    // *done = size; false on error with *done = the bytes that did reach the file.
    bool WriteAt(uint64_t offset, const void* buffer, size_t size, size_t* done) const;

    // Current size in bytes; false (and *size untouched) on error.
    bool GetSize(uint64_t* size) const;
    // Cuts or extends (with zeros) the file to `size` bytes.
    bool SetSize(uint64_t size) const;
    // Pushes written data to the disk.
    bool Sync() const;
    // Closes the handle; true when there was one and closing reported no error.
    bool Close();

private:
    explicit PlatformFile(int fd) : mFd(fd) {}
    int mFd = -1;
};

}  // namespace plat
