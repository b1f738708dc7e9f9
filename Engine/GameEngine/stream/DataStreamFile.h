#pragma once
// DataStreamFile: the DataStream over a file on disk. Every transfer carries its own
// offset, so one stream, and every window made from it, may be read and written on any
// number of threads at once; it takes no lock. A window onto a file stream is another
// file stream on a second handle of the same file, not a generic sub-stream.
#include <cstdint>

#include "Platform/PlatformFile.h"
#include "core/String.h"
#include "stream/DataStream.h"
#include "stream/DataStreamWindow.h"

class DataStreamFile final : public DataStream {
public:
    // Opens path (UTF-8, '/' separating folders, taken as spelled) with access bits
    // 1 read, 2 write and creation kind 0 create always (truncating), 1 open always,
    // 2 open existing. Null for any other kind or access, for a folder, or when the system
    // refuses. The stream's address is the path as a file address; the window is the
    // whole file.
    static Ptr<DataStream> Open(const String& path, unsigned access, int creation);
    // A new, empty, readable and writable file with no name on disk: it vanishes with
    // its last stream. Null on failure.
    static Ptr<DataStream> CreateTemporary(const ResourceAddress& address);

    static void* operator new(size_t size) noexcept { return AllocRecord(size, "DataStreamFile"); }
    static void operator delete(void* block, size_t size) noexcept { FreeRecord(block, size); }

    // A transfer that starts at or past a bounded window's end moves 0 bytes and succeeds;
    // one that reaches past it is cut at the end. A read at or past the end of the file
    // moves 0 bytes and succeeds.
    bool Read(DataStreamIORequest& request) override;
    bool Write(DataStreamIORequest& request) override;
    // Lane 0 and the bytes the window shows of the file now; the record stays as the
    // caller filled it when the file's size cannot be read.
    void GetInfo(DataStreamInfo& info) override;
    // A file stream on a second handle with the composed window; when the handle cannot
    // be duplicated, the generic window. Null when the range starts at or past a bounded
    // window's end, or memory runs out.
    void GetSubStream(Ptr<DataStream>& out, const DataStreamRange& range) override;
    bool Sync() override { return mFile.Sync(); }

    DataStreamWindow GetWindow() const { return mWindow; }

private:
    DataStreamFile(const ResourceAddress& address, plat::PlatformFile file, const DataStreamWindow& window)
        : DataStream(address), mFile(std::move(file)), mWindow(window) {}

    plat::PlatformFile mFile;
    DataStreamWindow mWindow; // size 0: to the end of the file
};
