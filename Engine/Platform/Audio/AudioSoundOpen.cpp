#include "Platform/Audio/AudioSoundOpen.h"

#include <algorithm>
#include <cstring>

#include "Platform/Audio/AudioFeed.h"
#include "Platform/Audio/AudioMemory.h"
#include "Platform/Audio/AudioVorbisDecoder.h"

namespace plat::audio {
namespace {

thread_local bool tOnLoader = false;

// A sample decoded whole may hold at most this many bytes of frames per byte of its file,
// and at least kDecodedFloorBytes. Vorbis at its lowest rates packs about 60 bytes of
// float frames into one file byte; long silence packs thousands, which only a crafted or
// degenerate file needs. Such a file can still be opened as a stream or compressed sample.
constexpr uint64_t kDecodedBytesPerFileByte = 256;
constexpr uint64_t kDecodedFloorBytes = 16u << 20;

uint64_t DecodedFrameLimit(uint64_t fileBytes, uint32_t channels) {
    const uint64_t bytes = std::max(kDecodedFloorBytes, fileBytes * kDecodedBytesPerFileByte);
    return std::min<uint64_t>(bytes / (uint64_t(std::max(channels, 1u)) * sizeof(float)), kMaxSoundFrames);
}

// An Ogg sample decoded whole, at most `limit` frames (more refuses the sample). The
// header's length is only a hint (damaged files lie), so the buffer grows as frames come;
// a probe past a full buffer tells the end from more data without doubling a buffer that
// was exactly right.
AudioResult DecodeWhole(VorbisDecoder* decoder, SoundObject* s, uint64_t limit) {
    const uint32_t ch = uint32_t(s->format.channels);
    if (VorbisTotalFrames(decoder) > limit) return kAudioUnsupportedFormat;
    uint64_t capacity = VorbisTotalFrames(decoder);
    if (capacity == 0 || capacity > (1u << 20)) capacity = 1u << 20;
    capacity = std::min(capacity, limit);
    float* frames = static_cast<float*>(MemAlloc(size_t(capacity) * ch * sizeof(float)));
    if (!frames) return kAudioOutOfMemory;
    uint64_t count = 0;
    for (;;) {
        if (count == capacity) {
            float probe[1024 * kMaxSoundChannels];
            const uint32_t extra = VorbisDecode(decoder, probe, 1024);
            if (extra == 0) break;
            if (capacity >= limit) {
                MemFree(frames);
                return kAudioUnsupportedFormat;
            }
            uint64_t grown = capacity * 2 > limit ? limit : capacity * 2;
            auto* bigger = static_cast<float*>(MemRealloc(frames, size_t(grown) * ch * sizeof(float)));
            if (!bigger) {
                MemFree(frames);
                return kAudioOutOfMemory;
            }
            frames = bigger;
            capacity = grown;
            const uint32_t keep = uint64_t(extra) > capacity - count ? uint32_t(capacity - count) : extra;
            std::memcpy(frames + count * ch, probe, size_t(keep) * ch * sizeof(float));
            count += keep;
            continue;
        }
        const uint64_t room = capacity - count;
        const uint32_t ask = room > 65536 ? 65536 : uint32_t(room);
        const uint32_t got = VorbisDecode(decoder, frames + count * ch, ask);
        count += got;
        if (got < ask) break;
    }
    if (count == 0) {
        MemFree(frames);
        return kAudioMalformedContent;
    }
    s->decoded = frames;
    s->format.lengthFrames = uint32_t(count);
    return kAudioOk;
}

// The format of an opened Vorbis decoder, with the header's length.
AudioResult VorbisFormat(VorbisDecoder* decoder, SoundFormat* f) {
    f->codec = Codec::Vorbis;
    f->channels = VorbisChannels(decoder);
    f->rate = VorbisRate(decoder);
    const uint64_t total = VorbisTotalFrames(decoder);
    if (total == 0) return kAudioMalformedContent;
    if (total > kMaxSoundFrames) return kAudioUnsupportedFormat;
    f->lengthFrames = uint32_t(total);
    return kAudioOk;
}

AudioResult OpenStream(SoundObject* s) {
    FileSource& file = *s->file;
    uint8_t head[12];
    uint32_t got = 0;
    AudioResult r = file.Read(0, head, sizeof head, &got);
    if (r != kAudioOk) return r;
    VorbisDecoder* decoder = nullptr;
    switch (DetectCodec(head, got)) {
        case Codec::Wave:
            r = ParseWave(file, &s->format);
            break;
        case Codec::Vorbis:
            decoder = VorbisCreate();
            if (!decoder) return kAudioOutOfMemory;
            r = VorbisOpen(decoder, &file);
            if (r == kAudioOk) r = VorbisFormat(decoder, &s->format);
            break;
        case Codec::None:
            r = got < sizeof head ? kAudioMalformedContent : kAudioUnsupportedFormat;
            break;
    }
    if (r == kAudioOk) {
        s->streamFeed = CreateFeed(s->system, s, decoder);
        if (!s->streamFeed) r = kAudioOutOfMemory;
    }
    if (r != kAudioOk) VorbisDestroy(decoder);
    return r;
}

AudioResult OpenInMemory(SoundObject* s) {
    FileSource& file = *s->file;
    const uint64_t size = file.Size();
    if (size == 0) return kAudioMalformedContent;
    s->bytes = static_cast<uint8_t*>(MemAlloc(size_t(size)));
    if (!s->bytes) return kAudioOutOfMemory;
    uint32_t got = 0;
    AudioResult r = file.Read(0, s->bytes, uint32_t(size), &got);
    file.Close();
    if (r != kAudioOk) return r;
    s->byteCount = got;  // a file shorter than its size said is judged by what it holds
    MemorySource memory(s->bytes, got);
    switch (DetectCodec(s->bytes, got)) {
        case Codec::Wave:
            r = ParseWave(memory, &s->format);
            if (r == kAudioOk) s->pcm = s->bytes + s->format.dataOffset;
            return r;
        case Codec::Vorbis: {
            VorbisDecoder* decoder = VorbisCreate();
            if (!decoder) return kAudioOutOfMemory;
            r = VorbisOpen(decoder, &memory);
            if (r == kAudioOk) r = VorbisFormat(decoder, &s->format);
            if (r == kAudioOk && !s->compressed) {
                r = DecodeWhole(decoder, s, DecodedFrameLimit(got, uint32_t(s->format.channels)));
                if (r == kAudioOk) {  // a decoded sample keeps only its frames
                    MemFree(s->bytes);
                    s->bytes = nullptr;
                    s->byteCount = 0;
                }
            }
            VorbisDestroy(decoder);
            return r;
        }
        case Codec::None:
            return got < 12 ? kAudioMalformedContent : kAudioUnsupportedFormat;
    }
    return kAudioUnsupportedFormat;
}

void LoaderMain(void* raw) {
    SetCurrentThreadName("audio loader");
    tOnLoader = true;
    auto* system = static_cast<SystemObject*>(raw);
    Loader& l = system->loader;
    std::unique_lock<std::mutex> hold(l.lock);
    while (!l.stop) {
        SoundObject* s = l.head;
        if (!s) {
            l.wake.wait(hold);
            continue;
        }
        l.head = s->loadNext;
        if (!l.head) l.tail = nullptr;
        s->loadNext = nullptr;
        l.current = s;
        hold.unlock();
        const AudioResult r = OpenSoundContent(s);
        s->openResult = r;
        s->openState.store(r == kAudioOk ? kAudioOpenReady : kAudioOpenError);
        if (s->openCallback) s->openCallback(s, r);
        hold.lock();
        l.current = nullptr;
        l.idle.notify_all();
    }
}

}  // namespace

AudioResult OpenSoundContent(SoundObject* s) {
    SystemObject* system = s->system;
    {
        std::lock_guard<std::mutex> hold(system->loader.lock);
        s->file = MemNew<FileSource>(system->files);
    }
    if (!s->file) return kAudioOutOfMemory;
    AudioResult r = s->file->Open(s->name);
    if (r != kAudioOk) return r;
    r = s->stream ? OpenStream(s) : OpenInMemory(s);
    if (r == kAudioOk && s->format.channels > system->maxInputChannels)
        r = kAudioUnsupportedFormat;
    if (r != kAudioOk) {
        DestroyFeed(system, s->streamFeed);
        s->streamFeed = nullptr;
        s->file->Close();
        MemFree(s->bytes);
        s->bytes = nullptr;
        MemFree(s->decoded);
        s->decoded = nullptr;
        s->pcm = nullptr;
    }
    return r;
}

void FreeSoundContent(SoundObject* s) {
    if (s->file) s->file->Cancel();
    DestroyFeed(s->system, s->streamFeed);
    s->streamFeed = nullptr;
    MemDelete(s->file);
    s->file = nullptr;
    MemFree(s->bytes);
    s->bytes = nullptr;
    MemFree(s->decoded);
    s->decoded = nullptr;
    MemFree(s->name);
    s->name = nullptr;
}

bool StartLoader(SystemObject* system) {
    system->loader.stop = false;
    system->loader.thread = StartNativeThread(LoaderMain, system, 0, ThreadPriority::Normal);
    return system->loader.thread != nullptr;
}

void StopLoader(SystemObject* system) {
    Loader& l = system->loader;
    {
        std::lock_guard<std::mutex> hold(l.lock);
        l.stop = true;
        for (SoundObject* s = l.head; s; s = s->loadNext) {
            s->openResult = kAudioWrongState;
            s->openState.store(kAudioOpenError);
        }
        l.head = l.tail = nullptr;
    }
    l.wake.notify_all();
    JoinNativeThread(l.thread);
    l.thread = nullptr;
}

void QueueOpen(SystemObject* system, SoundObject* s) {
    Loader& l = system->loader;
    {
        std::lock_guard<std::mutex> hold(l.lock);
        if (l.tail) l.tail->loadNext = s;
        else l.head = s;
        l.tail = s;
    }
    l.wake.notify_one();
}

AudioResult WithdrawOpen(SystemObject* system, SoundObject* s) {
    Loader& l = system->loader;
    std::unique_lock<std::mutex> hold(l.lock);
    if (l.current == s && tOnLoader) return kAudioWrongState;
    SoundObject* before = nullptr;
    for (SoundObject* q = l.head; q; before = q, q = q->loadNext) {
        if (q != s) continue;
        if (before) before->loadNext = s->loadNext;
        else l.head = s->loadNext;
        if (l.tail == s) l.tail = before;
        s->loadNext = nullptr;
        s->openResult = kAudioWrongState;
        s->openState.store(kAudioOpenError);
        return kAudioOk;
    }
    if (l.current == s && s->file) s->file->Cancel();
    while (l.current == s) l.idle.wait(hold);
    return kAudioOk;
}

}  // namespace plat::audio
