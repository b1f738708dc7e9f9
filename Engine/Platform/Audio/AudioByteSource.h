#pragma once
// Layer-internal: the bytes of a sound file, read by position, from memory or through the
// caller's file callbacks.
#include <cstdint>
#include <mutex>

#include "Platform/Audio/AudioTypes.h"

namespace plat::audio {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `size` bytes at `offset` into `buffer`; *got < size only at the end of the
    // bytes. A failed read answers its result (*got is then 0).
    virtual AudioResult Read(uint64_t offset, void* buffer, uint32_t size, uint32_t* got) = 0;
    virtual uint64_t Size() const = 0;
};

class MemorySource final : public ByteSource {
public:
    MemorySource() = default;
    MemorySource(const uint8_t* data, uint64_t size) : mData(data), mSize(size) {}
    AudioResult Read(uint64_t offset, void* buffer, uint32_t size, uint32_t* got) override;
    uint64_t Size() const override { return mSize; }

private:
    const uint8_t* mData = nullptr;
    uint64_t mSize = 0;
};

// The file callbacks of AudioSystem::setFileSystem.
struct FileCallbacks {
    AudioFileOpenCallback open = nullptr;
    AudioFileCloseCallback close = nullptr;
    AudioFileAsyncReadCallback asyncRead = nullptr;
    AudioFileAsyncCancelCallback asyncCancel = nullptr;
    uint32_t maxRead = 16 * 1024;
};

// One open file. Reads come from the asynchronous read callback, in pieces of at most
// maxRead bytes, and wait for the request to finish (a file system may finish it later
// through AudioAsyncReadComplete). One reader at a time; Cancel may come from any thread.
class FileSource final : public ByteSource {
public:
    explicit FileSource(const FileCallbacks& callbacks) : mCallbacks(callbacks) {}
    ~FileSource() override { Close(); }
    // The open callback's result; 0 when the file is open.
    AudioResult Open(const char* name);
    void Close();
    AudioResult Read(uint64_t offset, void* buffer, uint32_t size, uint32_t* got) override;
    uint64_t Size() const override { return mSize; }
    // Passes a read still waiting for its file system to the cancel callback; that read,
    // and every later one, then fails.
    void Cancel();

private:
    AudioResult ReadPiece(uint32_t offset, void* buffer, uint32_t size, uint32_t* got);

    FileCallbacks mCallbacks;
    void* mHandle = nullptr;
    void* mUserData = nullptr;
    uint32_t mSize = 0;
    bool mOpen = false;
    std::mutex mLock;  // guards the two fields below
    AudioAsyncReadInfo* mWaiting = nullptr;
    bool mCancelled = false;
};

}  // namespace plat::audio
