#include "Platform/Audio/AudioFeed.h"

#include <cstring>

#include "Platform/Audio/AudioMemory.h"
#include "Platform/Audio/AudioVorbisDecoder.h"

namespace plat::audio {
namespace {

constexpr uint32_t kChunkFrames = 2048;

uint32_t RingCapacity(uint32_t blockFrames) {
    // Room for a whole block at the fastest playback rate (8 times) and a step ahead.
    const uint32_t want = 8 * blockFrames + 8192;
    uint32_t c = 1;
    while (c < want) c <<= 1;
    return c;
}

uint32_t Space(const Feed& f) { return f.capacity - uint32_t(f.writeVirtual - f.readVirtual); }

bool Eligible(const Feed& f) {
    if (!f.attached || f.busy) return false;
    if (f.seekPending) return true;
    if (f.atEnd && !f.loop) return false;
    const uint32_t remaining = f.atEnd ? f.length : f.length - f.produceFrame;
    const uint32_t step = remaining < f.chunk ? remaining : f.chunk;
    // Part of a chunk is worth producing once a block's worth of room is free: the mixer
    // never needs more than the ring less 8192 frames, so a waiting mix always gets its data.
    const uint32_t least = step < 1024 ? step : 1024;
    return step > 0 && Space(f) >= least;
}

// Fills f.scratch with `frames` frames from source frame `start`; frames the decoder cannot
// give are silence. True when the decoder ran dry (or failed) before `frames`.
bool Produce(Feed& f, uint32_t start, uint32_t frames, bool seek, bool exhausted) {
    const uint32_t ch = uint32_t(f.channels);
    uint32_t got = 0;
    bool dry = exhausted;
    if (!dry && f.kind == Feed::Kind::WaveFile) {
        const SoundFormat& fmt = f.sound->format;
        uint32_t bytes = 0;
        const AudioResult r = f.sound->file->Read(fmt.dataOffset + uint64_t(start) * fmt.bytesPerFrame,
                                                  f.raw, frames * fmt.bytesPerFrame, &bytes);
        got = r == kAudioOk ? bytes / fmt.bytesPerFrame : 0;
        ConvertFrames(fmt.sampleFormat, f.channels, f.raw, got, f.scratch);
    } else if (!dry) {
        if (!f.decoderOpen && !f.decoderFailed) {
            if (VorbisOpen(f.decoder, &f.memory) == kAudioOk && VorbisChannels(f.decoder) == f.channels) {
                f.decoderOpen = true;
                seek = start != 0;
            } else {
                f.decoderFailed = true;
            }
        }
        if (f.decoderOpen && (!seek || VorbisSeek(f.decoder, start)))
            got = VorbisDecode(f.decoder, f.scratch, frames);
    }
    if (got < frames) {
        dry = true;
        std::memset(f.scratch + got * ch, 0, (frames - got) * ch * sizeof(float));
    }
    return dry;
}

void FileThreadMain(void* raw) {
    SetCurrentThreadName("audio file");
    auto* system = static_cast<SystemObject*>(raw);
    FeedService& s = system->feeds;
    std::unique_lock<std::mutex> hold(s.lock);
    while (!s.stop) {
        Feed* f = s.head;
        while (f && !Eligible(*f)) f = f->next;
        if (!f) {
            s.work.wait(hold);
            continue;
        }
        if (f->seekPending) {
            f->seekPending = false;
            f->produceFrame = f->seekFrame;
            f->atEnd = f->produceFrame >= f->length;
            f->exhausted = false;
            f->decoderSeek = true;
        }
        if (f->atEnd) {  // looping: the next pass starts at frame 0
            f->produceFrame = 0;
            f->atEnd = false;
            f->exhausted = false;
            f->decoderSeek = true;
        }
        const uint32_t remaining = f->length - f->produceFrame;
        uint32_t frames = remaining < f->chunk ? remaining : f->chunk;
        if (Space(*f) < frames) frames = Space(*f);
        const uint32_t epoch = f->epoch;
        const uint32_t start = f->produceFrame;
        const bool seek = f->decoderSeek;
        const bool exhausted = f->exhausted;
        f->decoderSeek = false;
        f->busy = true;
        hold.unlock();
        const bool dry = Produce(*f, start, frames, seek, exhausted);
        hold.lock();
        f->busy = false;
        if (epoch == f->epoch) {
            const uint32_t ch = uint32_t(f->channels);
            const uint32_t mask = f->capacity - 1;
            for (uint32_t i = 0; i < frames; ++i) {
                const uint32_t at = uint32_t(f->writeVirtual + i) & mask;
                std::memcpy(f->ring + at * ch, f->scratch + i * ch, ch * sizeof(float));
            }
            f->writeVirtual += frames;
            f->produceFrame += frames;
            f->atEnd = f->produceFrame >= f->length;
            if (dry) f->exhausted = true;
        } else {
            f->decoderSeek = true;  // the decoder stands wherever the abandoned step left it
        }
        s.data.notify_all();
    }
}

}  // namespace

bool StartFeedService(SystemObject* system) {
    system->feeds.stop = false;
    system->feeds.thread = StartNativeThread(FileThreadMain, system, 0, ThreadPriority::Normal);
    return system->feeds.thread != nullptr;
}

void StopFeedService(SystemObject* system) {
    FeedService& s = system->feeds;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.stop = true;
    }
    s.work.notify_all();
    JoinNativeThread(s.thread);
    s.thread = nullptr;
}

Feed* CreateFeed(SystemObject* system, const SoundObject* sound, VorbisDecoder* openDecoder) {
    Feed* f = MemNew<Feed>();
    if (!f) return nullptr;
    const SoundFormat& fmt = sound->format;
    f->sound = sound;
    f->channels = fmt.channels;
    f->length = fmt.lengthFrames;
    f->capacity = RingCapacity(system->blockFrames);
    f->chunk = kChunkFrames;
    const size_t ch = size_t(fmt.channels);
    f->ring = static_cast<float*>(MemAlloc(f->capacity * ch * sizeof(float)));
    f->scratch = static_cast<float*>(MemAlloc(f->chunk * ch * sizeof(float)));
    bool ok = f->ring && f->scratch;
    if (fmt.codec == Codec::Wave) {
        f->kind = Feed::Kind::WaveFile;
        f->raw = static_cast<uint8_t*>(MemAlloc(size_t(f->chunk) * fmt.bytesPerFrame));
        ok = ok && f->raw;
    } else if (openDecoder) {
        f->kind = Feed::Kind::VorbisFile;
        f->decoder = openDecoder;
        f->decoderOpen = true;
    } else {
        f->kind = Feed::Kind::VorbisMemory;
        f->memory = MemorySource(sound->bytes, sound->byteCount);
        f->decoder = VorbisCreate();
        ok = ok && f->decoder;
    }
    if (!ok) {
        if (f->kind != Feed::Kind::VorbisFile) VorbisDestroy(f->decoder);
        MemFree(f->ring);
        MemFree(f->scratch);
        MemFree(f->raw);
        MemDelete(f);
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(system->feeds.lock);
    f->next = system->feeds.head;
    if (f->next) f->next->prev = f;
    system->feeds.head = f;
    return f;
}

void DestroyFeed(SystemObject* system, Feed* f) {
    if (!f) return;
    FeedService& s = system->feeds;
    {
        std::unique_lock<std::mutex> hold(s.lock);
        f->attached = false;
        if (f->prev) f->prev->next = f->next;
        else s.head = f->next;
        if (f->next) f->next->prev = f->prev;
        while (f->busy) s.data.wait(hold);
    }
    VorbisDestroy(f->decoder);
    MemFree(f->ring);
    MemFree(f->scratch);
    MemFree(f->raw);
    MemDelete(f);
}

void SeekFeed(SystemObject* system, Feed* f, uint32_t frame) {
    {
        std::lock_guard<std::mutex> hold(system->feeds.lock);
        f->attached = true;
        f->readVirtual = 0;
        f->writeVirtual = 0;
        f->seekPending = true;
        f->seekFrame = frame;
        ++f->epoch;
    }
    system->feeds.work.notify_one();
}

void DetachFeed(SystemObject* system, Feed* f) {
    std::lock_guard<std::mutex> hold(system->feeds.lock);
    f->attached = false;
}

bool FeedReady(SystemObject* system, Feed* f, uint64_t need, bool loop, bool wait,
               uint64_t* written) {
    FeedService& s = system->feeds;
    std::unique_lock<std::mutex> hold(s.lock);
    if (need > f->readVirtual + f->capacity) need = f->readVirtual + f->capacity;
    if (f->loop != loop) {
        f->loop = loop;
        s.work.notify_one();
    }
    bool ready = true;
    while (f->writeVirtual < need) {
        const bool more = f->attached && (f->seekPending || !f->atEnd || f->loop);
        if (!more) break;
        if (!wait) {
            ready = false;
            break;
        }
        s.data.wait(hold);
    }
    *written = f->writeVirtual;
    return ready;
}

void FeedConsumed(SystemObject* system, Feed* f, uint64_t read) {
    {
        std::lock_guard<std::mutex> hold(system->feeds.lock);
        if (read > f->writeVirtual) read = f->writeVirtual;
        if (read <= f->readVirtual) return;
        f->readVirtual = read;
    }
    system->feeds.work.notify_one();
}

}  // namespace plat::audio
