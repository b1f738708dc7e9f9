#include "AudioTestRig.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace plat;

namespace test {

SampleFn Sine(double hz, int rate, float amplitude) {
    return [=](uint32_t frame, int) {
        return float(amplitude * std::sin(2.0 * M_PI * hz * double(frame) / double(rate)));
    };
}

namespace {

void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

}  // namespace

std::vector<uint8_t> MakeWav(int rate, int channels, int bits, uint32_t frames, const SampleFn& fn,
                             bool floatSamples) {
    const uint32_t width = uint32_t(bits / 8);
    const uint32_t dataBytes = frames * uint32_t(channels) * width;
    std::vector<uint8_t> b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    Put32(b, 36 + dataBytes + (dataBytes & 1));
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(b, 16);
    Put16(b, floatSamples ? 3 : 1);
    Put16(b, uint32_t(channels));
    Put32(b, uint32_t(rate));
    Put32(b, uint32_t(rate) * uint32_t(channels) * width);
    Put16(b, uint32_t(channels) * width);
    Put16(b, uint32_t(bits));
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Put32(b, dataBytes);
    for (uint32_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            const double v = std::fmax(-1.0, std::fmin(1.0, double(fn(f, c))));
            if (floatSamples) {
                float x = float(v);
                uint32_t u;
                std::memcpy(&u, &x, 4);
                Put32(b, u);
            } else if (bits == 8) {
                b.push_back(uint8_t(std::lround(v * 127.0) + 128));
            } else if (bits == 16) {
                Put16(b, uint32_t(int32_t(std::lround(v * 32767.0))) & 0xFFFF);
            } else if (bits == 24) {
                const int32_t x = int32_t(std::lround(v * 8388607.0));
                b.push_back(uint8_t(x));
                b.push_back(uint8_t(x >> 8));
                b.push_back(uint8_t(x >> 16));
            } else {
                Put32(b, uint32_t(int32_t(std::lround(v * 2147483647.0))));
            }
        }
    if (dataBytes & 1) b.push_back(0);
    return b;
}

std::vector<uint8_t> EncodeOgg(int rate, int channels, uint32_t frames, const SampleFn& fn, float quality) {
    std::vector<uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 12345);
    ogg_packet header, comment, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &code);
    ogg_page page;
    auto emit = [&] {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    while (ogg_stream_flush(&os, &page)) emit();
    uint32_t done = 0;
    bool eos = false;
    while (!eos) {
        const uint32_t n = frames - done < 1024 ? frames - done : 1024;
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, int(n));
            for (uint32_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c) buffer[c][i] = fn(done + i, c);
            vorbis_analysis_wrote(&vd, int(n));
            done += n;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &page)) {
                    emit();
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
        if (n == 0) {
            while (ogg_stream_flush(&os, &page)) {
                emit();
                if (ogg_page_eos(&page)) eos = true;
            }
            eos = true;
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

std::vector<uint8_t> OggOfPacket(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out;
    ogg_stream_state os;
    ogg_stream_init(&os, 777);
    ogg_packet packet{};
    packet.packet = const_cast<unsigned char*>(bytes.data());
    packet.bytes = long(bytes.size());
    packet.b_o_s = 1;
    packet.e_o_s = 1;
    ogg_stream_packetin(&os, &packet);
    ogg_page page;
    while (ogg_stream_flush(&os, &page)) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    }
    ogg_stream_clear(&os);
    return out;
}

void FixOggChecksums(std::vector<uint8_t>& b) {
    for (size_t at = 0; at + 27 <= b.size(); ++at) {
        if (std::memcmp(&b[at], "OggS", 4) != 0) continue;
        const size_t segments = b[at + 26];
        const size_t headerLength = 27 + segments;
        if (at + headerLength > b.size()) return;
        size_t bodyLength = 0;
        for (size_t s = 0; s < segments; ++s) bodyLength += b[at + 27 + s];
        if (at + headerLength + bodyLength > b.size()) return;
        ogg_page page{&b[at], long(headerLength), &b[at + headerLength], long(bodyLength)};
        ogg_page_checksum_set(&page);
        at += headerLength + bodyLength - 1;
    }
}

bool BreakFirstCodebook(std::vector<uint8_t>& b) {
    // The encoder puts the identification header alone on the first page and starts the
    // comment and setup headers on the second.
    if (b.size() < 58 || std::memcmp(b.data(), "OggS", 4) != 0) return false;
    const size_t second = 27 + b[26] + b[27];
    if (second + 27 > b.size() || std::memcmp(&b[second], "OggS", 4) != 0) return false;
    const size_t segments = b[second + 26];
    size_t commentLength = 0, s = 0;
    while (s < segments && b[second + 27 + s] == 255) commentLength += 255, ++s;
    if (s == segments) return false;
    commentLength += b[second + 27 + s];
    const size_t setup = second + 27 + segments + commentLength;
    if (setup + 32 > b.size() || b[setup] != 5) return false;
    // After "\x05vorbis" and the book count: sync (24), dimensions (16), entries (24),
    // ordered (1), sparse (1), then the first entry's 5-bit length (after its flag when
    // sparse).
    auto bit = [&](size_t n) { return (b[setup + 8 + n / 8] >> (n % 8)) & 1; };
    if (bit(64)) return false;  // an ordered book
    size_t at = 66 + (bit(65) ? 1 : 0);
    if (bit(65) && !bit(66)) return false;  // first entry unused
    unsigned length = 0;
    for (unsigned k = 0; k < 5; ++k) length |= unsigned(bit(at + k)) << k;
    if (length >= 30) return false;
    ++length;
    for (unsigned k = 0; k < 5; ++k) {
        uint8_t& byte = b[setup + 8 + (at + k) / 8];
        const uint8_t mask = uint8_t(1u << ((at + k) % 8));
        byte = (length >> k) & 1 ? byte | mask : byte & uint8_t(~mask);
    }
    FixOggChecksums(b);
    return true;
}

double Rms(const std::vector<float>& s, int channel, size_t first, size_t frames) {
    double sum = 0;
    for (size_t i = first; i < first + frames; ++i) sum += double(s[2 * i + channel]) * s[2 * i + channel];
    return frames ? std::sqrt(sum / double(frames)) : 0.0;
}

double PeakAbs(const std::vector<float>& s, int channel, size_t first, size_t frames) {
    double peak = 0;
    for (size_t i = first; i < first + frames; ++i) peak = std::fmax(peak, std::fabs(s[2 * i + channel]));
    return peak;
}

double ToneFrequency(const std::vector<float>& s, int channel, size_t first, size_t frames, int rate) {
    // Rising crossings, placed between samples by interpolation.
    double firstCross = -1, lastCross = -1;
    int count = 0;
    for (size_t i = first + 1; i < first + frames; ++i) {
        const float a = s[2 * (i - 1) + channel], b = s[2 * i + channel];
        if (a < 0 && b >= 0) {
            const double at = double(i - 1) + double(-a) / double(b - a);
            if (firstCross < 0) firstCross = at;
            lastCross = at;
            ++count;
        }
    }
    if (count < 2) return 0;
    return double(count - 1) * rate / (lastCross - firstCross);
}

size_t SilentFrom(const std::vector<float>& s) {
    size_t n = s.size() / 2;
    while (n > 0 && s[2 * (n - 1)] == 0.0f && s[2 * (n - 1) + 1] == 0.0f) --n;
    return n;
}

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
