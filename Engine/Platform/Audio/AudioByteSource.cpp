#include "Platform/Audio/AudioByteSource.h"

#include <cstring>

namespace plat {

void AudioAsyncReadComplete(AudioAsyncReadInfo* info, unsigned bytesRead, AudioResult result) {
    if (!info) return;
    info->bytesRead = bytesRead;
    info->result.store(result);
    info->result.notify_all();
}

namespace audio {

AudioResult MemorySource::Read(uint64_t offset, void* buffer, uint32_t size, uint32_t* got) {
    *got = 0;
    if (offset >= mSize) return kAudioOk;
    const uint64_t n = mSize - offset < size ? mSize - offset : size;
    std::memcpy(buffer, mData + offset, size_t(n));
    *got = uint32_t(n);
    return kAudioOk;
}

AudioResult FileSource::Open(const char* name) {
    if (!mCallbacks.open || !mCallbacks.asyncRead) return kAudioFileNotFound;
    unsigned size = 0;
    void* handle = nullptr;
    void* user = nullptr;
    const AudioResult r = mCallbacks.open(name, 0, &size, &handle, &user);
    if (r != kAudioOk) return r;
    mHandle = handle;
    mUserData = user;
    mSize = size;
    mOpen = true;
    return kAudioOk;
}

void FileSource::Close() {
    if (!mOpen) return;
    mOpen = false;
    if (mCallbacks.close) mCallbacks.close(mHandle, mUserData);
}

AudioResult FileSource::Read(uint64_t offset, void* buffer, uint32_t size, uint32_t* got) {
    *got = 0;
    if (!mOpen) return kAudioBadFile;
    if (offset >= mSize) return kAudioOk;
    if (mSize - offset < size) size = uint32_t(mSize - offset);
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < size) {
        const uint32_t want = size - done < mCallbacks.maxRead ? size - done : mCallbacks.maxRead;
        uint32_t piece = 0;
        const AudioResult r = ReadPiece(uint32_t(offset + done), out + done, want, &piece);
        if (r != kAudioOk && r != kAudioEndOfFile) {
            *got = 0;
            return r;
        }
        done += piece;
        if (piece < want) break;  // the file ends sooner than its size said
    }
    *got = done;
    return kAudioOk;
}

AudioResult FileSource::ReadPiece(uint32_t offset, void* buffer, uint32_t size, uint32_t* got) {
    AudioAsyncReadInfo info;
    info.handle = mHandle;
    info.offset = offset;
    info.sizeBytes = size;
    info.buffer = buffer;
    info.userData = mUserData;
    {
        std::lock_guard<std::mutex> hold(mLock);
        if (mCancelled) return kAudioBadFile;
        mWaiting = &info;
    }
    AudioResult r = mCallbacks.asyncRead(&info, mUserData);
    if (r == kAudioOk) {
        info.result.wait(kAudioNotReady);  // returns at once for a file system that finished
        r = AudioResult(info.result.load());
    }
    {
        std::lock_guard<std::mutex> hold(mLock);
        mWaiting = nullptr;
        if (mCancelled && r == kAudioOk) r = kAudioBadFile;
    }
    *got = 0;
    if (r != kAudioOk && r != kAudioEndOfFile) return r;
    // A file system reporting more than it was asked for is not believed.
    *got = info.bytesRead > size ? size : info.bytesRead;
    return r;
}

void FileSource::Cancel() {
    std::lock_guard<std::mutex> hold(mLock);
    mCancelled = true;
    // Only a read still outstanding is the file system's to cancel: a finished one belongs
    // to the reading thread again.
    if (mWaiting && mWaiting->result.load() == kAudioNotReady && mCallbacks.asyncCancel)
        mCallbacks.asyncCancel(mWaiting, mUserData);
}

}  // namespace audio
}  // namespace plat
