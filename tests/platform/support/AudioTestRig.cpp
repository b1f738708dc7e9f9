#include "AudioTestRig.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace plat;

namespace test {

// --- the file system ---------------------------------------------------------------------

struct MemoryFiles::File {
    std::string name;
    std::vector<uint8_t> bytes;
};

MemoryFiles& MemoryFiles::Get() {
    static MemoryFiles files;
    return files;
}

void MemoryFiles::Reset() {
    std::lock_guard<std::mutex> hold(mLock);
    mFiles.clear();
    mOpenResults.clear();
    mFailFrom.clear();
    mClaimed.clear();
    mHeld.clear();
    mPending.clear();
    mReadThreads.clear();
    mReleased = false;
    opens = closes = reads = cancels = openFiles = pendingReads = 0;
    holding = false;
}

void MemoryFiles::Add(const std::string& name, std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> hold(mLock);
    mFiles[name] = std::move(bytes);
}

void MemoryFiles::SetOpenResult(const std::string& name, AudioResult result) {
    std::lock_guard<std::mutex> hold(mLock);
    mOpenResults[name] = result;
}

void MemoryFiles::FailReadsFrom(const std::string& name, uint32_t offset) {
    std::lock_guard<std::mutex> hold(mLock);
    mFailFrom[name] = offset;
}

void MemoryFiles::ClaimSize(const std::string& name, uint32_t size) {
    std::lock_guard<std::mutex> hold(mLock);
    mClaimed[name] = size;
}

void MemoryFiles::Hold(const std::string& name) {
    std::lock_guard<std::mutex> hold(mLock);
    mHeld.insert(name);
}

void MemoryFiles::Release() {
    {
        std::lock_guard<std::mutex> hold(mLock);
        mReleased = true;
    }
    mChanged.notify_all();
}

void MemoryFiles::LeavePending(const std::string& name) {
    std::lock_guard<std::mutex> hold(mLock);
    mPending.insert(name);
}

std::set<std::thread::id> MemoryFiles::TakeReadThreads() {
    std::lock_guard<std::mutex> hold(mLock);
    std::set<std::thread::id> threads;
    threads.swap(mReadThreads);
    return threads;
}

void MemoryFiles::Install(AudioSystem* system) {
    ASSERT_EQ(system->setFileSystem(Open, Close, nullptr, nullptr, Read, Cancel, -1), kAudioOk);
}

AudioResult MemoryFiles::Open(const char* name, int, unsigned* size, void** handle, void** user) {
    MemoryFiles& m = Get();
    ++m.opens;
    std::unique_lock<std::mutex> hold(m.mLock);
    if (m.mHeld.count(name)) {
        m.holding = true;
        m.mChanged.notify_all();
        m.mChanged.wait(hold, [&] { return m.mReleased; });
    }
    auto result = m.mOpenResults.find(name);
    if (result != m.mOpenResults.end()) return result->second;
    auto found = m.mFiles.find(name);
    if (found == m.mFiles.end()) return kAudioFileNotFound;
    auto* file = new File{name, found->second};
    auto claimed = m.mClaimed.find(name);
    *size = claimed != m.mClaimed.end() ? claimed->second : unsigned(file->bytes.size());
    *handle = file;
    *user = &m;
    ++m.openFiles;
    return kAudioOk;
}

AudioResult MemoryFiles::Close(void* handle, void*) {
    MemoryFiles& m = Get();
    ++m.closes;
    --m.openFiles;
    delete static_cast<File*>(handle);
    return kAudioOk;
}

AudioResult MemoryFiles::Read(AudioAsyncReadInfo* info, void*) {
    MemoryFiles& m = Get();
    ++m.reads;
    auto* file = static_cast<File*>(info->handle);
    {
        std::lock_guard<std::mutex> hold(m.mLock);
        m.mReadThreads.insert(std::this_thread::get_id());
        if (m.mPending.count(file->name)) {  // finished by Cancel
            m.mPendingInfos.insert(info);
            ++m.pendingReads;
            return kAudioOk;
        }
        auto fail = m.mFailFrom.find(file->name);
        if (fail != m.mFailFrom.end() && uint64_t(info->offset) + info->sizeBytes > fail->second) {
            info->bytesRead = 0;
            info->result = kAudioBadFile;
            return kAudioBadFile;
        }
    }
    const uint64_t size = file->bytes.size();
    const uint64_t n = info->offset >= size ? 0 : std::min<uint64_t>(info->sizeBytes, size - info->offset);
    if (n) std::memcpy(info->buffer, file->bytes.data() + info->offset, size_t(n));
    info->bytesRead = unsigned(n);
    info->result = n < info->sizeBytes ? kAudioEndOfFile : kAudioOk;
    return kAudioOk;
}

AudioResult MemoryFiles::Cancel(AudioAsyncReadInfo* info, void*) {
    MemoryFiles& m = Get();
    ++m.cancels;
    {
        // As a real file system: only a read it still holds is completed by a cancel.
        std::lock_guard<std::mutex> hold(m.mLock);
        if (!m.mPendingInfos.erase(info)) return kAudioOk;
    }
    --m.pendingReads;
    AudioAsyncReadComplete(info, 0, kAudioBadFile);
    return kAudioOk;
}

// --- memory ------------------------------------------------------------------------------

std::atomic<long> CountingMemory::calls{0};
std::atomic<long> CountingMemory::live{0};
std::atomic<long> CountingMemory::failAfter{-1};
std::atomic<long> CountingMemory::refused{0};

namespace {

bool Refuse() {
    long left = CountingMemory::failAfter.load();
    while (left >= 0) {
        if (left == 0) {
            ++CountingMemory::refused;
            return true;
        }
        if (CountingMemory::failAfter.compare_exchange_weak(left, left - 1)) return false;
    }
    return false;
}

void* CountAlloc(unsigned size, unsigned) {
    ++CountingMemory::calls;
    if (Refuse()) return nullptr;
    void* p = std::malloc(size);
    if (p) ++CountingMemory::live;
    return p;
}

void* CountRealloc(void* block, unsigned size, unsigned) {
    ++CountingMemory::calls;
    if (Refuse()) return nullptr;
    void* p = std::realloc(block, size);
    if (p && !block) ++CountingMemory::live;
    return p;
}

void CountFree(void* block, unsigned) {
    ++CountingMemory::calls;
    if (block) --CountingMemory::live;
    std::free(block);
}

}  // namespace

void CountingMemory::Install() {
    failAfter = -1;
    refused = 0;
    ASSERT_EQ(AudioMemoryInitialize(nullptr, 0, CountAlloc, CountRealloc, CountFree, 0xFFFFFFFF), kAudioOk);
}

// --- the rig -----------------------------------------------------------------------------

namespace {

void Capture(const float* samples, unsigned frames, void* user) {
    auto* out = static_cast<std::vector<float>*>(user);
    out->insert(out->end(), samples, samples + 2 * frames);
}

}  // namespace

AudioRig::AudioRig(unsigned blockFrames, int channels, AudioClock* outputClock, const char* wavPath) {
    MemoryFiles::Get().Reset();
    CountingMemory::Install();
    EXPECT_EQ(AudioSystemCreate(&system), kAudioOk);
    MemoryFiles::Get().Install(system);
    if (wavPath) {
        EXPECT_EQ(system->setOutputWavFile(wavPath), kAudioOk);
    } else {
        EXPECT_EQ(system->setOutput(kAudioOutputNoSound), kAudioOk);
    }
    EXPECT_EQ(system->setDSPBufferSize(blockFrames, 4), kAudioOk);
    EXPECT_EQ(system->setOutputClock(outputClock ? outputClock : &clock), kAudioOk);
    EXPECT_EQ(system->setOutputTap(Capture, &out), kAudioOk);
    EXPECT_EQ(system->init(channels, 2, nullptr), kAudioOk);
}

AudioRig::~AudioRig() {
    if (system) {
        EXPECT_EQ(system->release(), kAudioOk);
    }
    int current = -1;
    AudioMemoryGetStats(&current, nullptr, false);
    EXPECT_EQ(current, 0) << "blocks left after release";
    EXPECT_EQ(CountingMemory::live.load(), 0);
    EXPECT_EQ(MemoryFiles::Get().openFiles.load(), 0) << "files left open";
}

void AudioRig::Mix(unsigned milliseconds) {
    clock.AdvanceMilliseconds(milliseconds);
    EXPECT_EQ(system->update(), kAudioOk);
}

AudioSound* AudioRig::Open(const std::string& name, unsigned mode) {
    AudioSound* sound = nullptr;
    EXPECT_EQ(system->createSound(name.c_str(), mode, nullptr, &sound), kAudioOk) << name;
    return sound;
}

AudioChannel AudioRig::Play(AudioSound* sound, bool paused) {
    AudioChannel channel;
    EXPECT_EQ(system->playSound(kAudioChannelFree, sound, paused, &channel), kAudioOk);
    return channel;
}

}  // namespace test
