#include "Platform/Audio/AudioVorbisDecoder.h"

#include <vorbis/vorbisfile.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "Platform/Audio/AudioMemory.h"
#include "Platform/Audio/AudioVorbisHeaders.h"
#include "Platform/Audio/AudioWaveFormat.h"

namespace plat::audio {

struct VorbisDecoder {
    OggVorbis_File file;
    ByteSource* source = nullptr;
    uint64_t position = 0;
    AudioResult readFailure = kAudioOk;
    bool open = false;
    bool broken = false;  // a decoding error: libvorbis is not asked again
    int channels = 0;
    int rate = 0;
};

namespace {

size_t ReadBytes(void* buffer, size_t size, size_t count, void* raw) {
    auto* d = static_cast<VorbisDecoder*>(raw);
    const uint64_t want64 = uint64_t(size) * count;
    const uint32_t want = want64 > 0x40000000u ? 0x40000000u : uint32_t(want64);
    uint32_t got = 0;
    const AudioResult r = d->source->Read(d->position, buffer, want, &got);
    if (r != kAudioOk) {
        d->readFailure = r;
        errno = EIO;  // vorbisfile tells a failed read from the end by errno
        return 0;
    }
    errno = 0;
    d->position += got;
    return size ? got / size : 0;
}

int SeekBytes(void* raw, ogg_int64_t offset, int whence) {
    auto* d = static_cast<VorbisDecoder*>(raw);
    const int64_t size = int64_t(d->source->Size());
    int64_t to = offset;
    if (whence == SEEK_CUR) to += int64_t(d->position);
    else if (whence == SEEK_END) to += size;
    if (to < 0 || to > size) return -1;
    d->position = uint64_t(to);
    return 0;
}

long TellBytes(void* raw) { return long(static_cast<VorbisDecoder*>(raw)->position); }

}  // namespace

VorbisDecoder* VorbisCreate() { return MemNew<VorbisDecoder>(); }

AudioResult VorbisOpen(VorbisDecoder* d, ByteSource* source) {
    VorbisClose(d);
    const AudioResult checked = CheckVorbisHeaders(*source);
    if (checked != kAudioOk) return checked;
    d->source = source;
    d->position = 0;
    d->readFailure = kAudioOk;
    const ov_callbacks callbacks{ReadBytes, SeekBytes, nullptr, TellBytes};
    const int rc = ov_open_callbacks(d, &d->file, nullptr, 0, callbacks);
    if (rc != 0) {
        // A failed open has already released what it took.
        if (d->readFailure != kAudioOk) return d->readFailure;
        return rc == OV_ENOTVORBIS || rc == OV_EVERSION ? kAudioUnsupportedFormat
                                                        : kAudioMalformedContent;
    }
    d->open = true;
    d->broken = false;
    const vorbis_info* info = ov_info(&d->file, -1);
    if (!info || info->channels < 1) {
        VorbisClose(d);
        return kAudioMalformedContent;
    }
    if (info->channels > kMaxSoundChannels || info->rate < kMinSoundRate || info->rate > kMaxSoundRate) {
        VorbisClose(d);
        return kAudioUnsupportedFormat;
    }
    if (ov_streams(&d->file) != 1) {  // only the first link's headers were checked
        VorbisClose(d);
        return kAudioUnsupportedFormat;
    }
    d->channels = info->channels;
    d->rate = int(info->rate);
    return kAudioOk;
}

int VorbisChannels(const VorbisDecoder* d) { return d->channels; }
int VorbisRate(const VorbisDecoder* d) { return d->rate; }

uint64_t VorbisTotalFrames(VorbisDecoder* d) {
    if (!d->open) return 0;
    const ogg_int64_t total = ov_pcm_total(&d->file, -1);
    return total > 0 ? uint64_t(total) : 0;
}

uint32_t VorbisDecode(VorbisDecoder* d, float* out, uint32_t frames) {
    if (!d->open || d->broken) return 0;
    uint32_t done = 0;
    int holes = 0;
    while (done < frames) {
        float** pcm = nullptr;
        int link = 0;
        const uint32_t ask = frames - done > 4096 ? 4096 : frames - done;
        const long got = ov_read_float(&d->file, &pcm, int(ask), &link);
        if (got == OV_HOLE && ++holes < 64) continue;  // a gap in the data: go on after it
        if (got == 0) break;
        const vorbis_info* info = got > 0 ? ov_info(&d->file, link) : nullptr;
        if (!info || info->channels != d->channels) {
            d->broken = true;
            break;
        }
        const int ch = d->channels;
        for (long i = 0; i < got; ++i)
            for (int c = 0; c < ch; ++c) {
                out[(done + uint32_t(i)) * uint32_t(ch) + uint32_t(c)] = FullScale(pcm[c][i]);
            }
        done += uint32_t(got);
    }
    return done;
}

bool VorbisSeek(VorbisDecoder* d, uint64_t frame) {
    if (!d->open || d->broken) return false;
    if (ov_pcm_seek(&d->file, ogg_int64_t(frame)) == 0) return true;
    d->broken = true;
    return false;
}

void VorbisClose(VorbisDecoder* d) {
    if (!d || !d->open) return;
    ov_clear(&d->file);
    d->open = false;
}

void VorbisDestroy(VorbisDecoder* d) {
    if (!d) return;
    VorbisClose(d);
    MemDelete(d);
}

}  // namespace plat::audio
