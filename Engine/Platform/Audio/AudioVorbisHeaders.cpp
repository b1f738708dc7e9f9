#include "Platform/Audio/AudioVorbisHeaders.h"

#include <ogg/ogg.h>

#include <cstring>

#include "Platform/Audio/AudioWaveFormat.h"

namespace plat::audio {
namespace {

constexpr uint64_t kHeaderBytesLimit = 1u << 20;
constexpr long kReadSize = 4096;

// Bits read through libogg's packer; any read past the packet marks the reader bad.
class Bits {
public:
    Bits(const ogg_packet& packet) { oggpack_readinit(&mBuffer, packet.packet, packet.bytes); }
    ~Bits() = default;
    long Read(int bits) {
        if (mBad) return 0;
        const long v = oggpack_read(&mBuffer, bits);
        if (v < 0) {
            mBad = true;
            return 0;
        }
        return v;
    }
    bool Bad() const { return mBad; }

private:
    oggpack_buffer mBuffer;
    bool mBad = false;
};

int ILog(uint64_t v) {
    int bits = 0;
    while (v) {
        ++bits;
        v >>= 1;
    }
    return bits;
}

// The largest r with r^dimensions <= entries.
uint64_t Lookup1Values(uint64_t entries, uint64_t dimensions) {
    uint64_t r = 0;
    for (;;) {
        const uint64_t next = r + 1;
        uint64_t power = 1;
        for (uint64_t d = 0; d < dimensions && power <= entries; ++d) power *= next;
        if (power > entries) return r;
        r = next;
    }
}

bool HeaderType(const ogg_packet& p, int type) {
    return p.bytes >= 7 && p.packet[0] == type && std::memcmp(p.packet + 1, "vorbis", 6) == 0;
}

AudioResult CheckIdentification(const ogg_packet& p) {
    if (!HeaderType(p, 1)) return kAudioUnsupportedFormat;
    if (p.bytes < 30) return kAudioMalformedContent;
    const unsigned char* b = p.packet;
    const int channels = b[11];
    const uint32_t rate = uint32_t(b[12]) | uint32_t(b[13]) << 8 | uint32_t(b[14]) << 16 | uint32_t(b[15]) << 24;
    const int small = b[28] & 0x0F, large = b[28] >> 4;
    if (channels == 0 || rate == 0) return kAudioMalformedContent;
    if (small < 6 || large > 13 || small > large || !(b[29] & 1)) return kAudioMalformedContent;
    if (channels > kMaxSoundChannels || rate < uint32_t(kMinSoundRate) || rate > uint32_t(kMaxSoundRate))
        return kAudioUnsupportedFormat;
    return kAudioOk;
}

// A codebook's codeword lengths must make a complete prefix code (the one exception: a book
// with a single codeword of length 1). libvorbis refuses other books only when it first
// prepares to decode, and a later attempt then runs on the half-prepared tables.
class CodeLengths {
public:
    void Add(long length) {
        ++mUsed;
        mLast = length;
        if (mSum <= (uint64_t(1) << 32)) mSum += uint64_t(1) << (32 - length);
    }
    bool Complete() const {
        if (mUsed == 1) return mLast == 1;
        return mSum == uint64_t(1) << 32;
    }

private:
    uint64_t mSum = 0;  // Kraft sum in units of 2^-32
    uint64_t mUsed = 0;
    long mLast = 0;
};

AudioResult CheckCodebook(Bits& bits) {
    if (bits.Read(24) != 0x564342) return kAudioMalformedContent;
    const uint64_t dimensions = uint64_t(bits.Read(16));
    const uint64_t entries = uint64_t(bits.Read(24));
    if (bits.Bad() || dimensions == 0 || entries == 0) return kAudioMalformedContent;
    CodeLengths lengths;
    if (bits.Read(1)) {  // ordered: runs of entries of growing lengths
        uint64_t entry = 0;
        long length = bits.Read(5) + 1;
        while (entry < entries && !bits.Bad()) {
            const uint64_t run = uint64_t(bits.Read(ILog(entries - entry)));
            if (length > 32 || run > entries - entry) return kAudioMalformedContent;
            for (uint64_t k = 0; k < run; ++k) lengths.Add(length);
            entry += run;
            ++length;
        }
    } else {
        const bool sparse = bits.Read(1);
        for (uint64_t e = 0; e < entries && !bits.Bad(); ++e)
            if (!sparse || bits.Read(1)) lengths.Add(bits.Read(5) + 1);
    }
    if (bits.Bad() || !lengths.Complete()) return kAudioMalformedContent;
    const long lookup = bits.Read(4);
    if (lookup == 1 || lookup == 2) {
        bits.Read(32);
        bits.Read(32);
        const int valueBits = int(bits.Read(4)) + 1;
        bits.Read(1);
        const uint64_t values = lookup == 1 ? Lookup1Values(entries, dimensions) : entries * dimensions;
        for (uint64_t v = 0; v < values && !bits.Bad(); ++v) bits.Read(valueBits);
    } else if (lookup != 0) {
        return kAudioMalformedContent;
    }
    return bits.Bad() ? kAudioMalformedContent : kAudioOk;
}

AudioResult CheckSetup(const ogg_packet& p) {
    if (!HeaderType(p, 5)) return kAudioMalformedContent;
    ogg_packet body = p;
    body.packet += 7;
    body.bytes -= 7;
    Bits bits(body);
    const long books = bits.Read(8) + 1;
    for (long i = 0; i < books; ++i) {
        const AudioResult r = CheckCodebook(bits);
        if (r != kAudioOk) return r;
    }
    return kAudioOk;
}

}  // namespace

AudioResult CheckVorbisHeaders(ByteSource& source) {
    ogg_sync_state sync;
    ogg_stream_state stream;
    ogg_sync_init(&sync);
    bool haveStream = false;
    int packets = 0;
    AudioResult result = kAudioMalformedContent;
    uint64_t offset = 0;
    bool done = false;
    while (!done) {
        ogg_page page;
        const int got = ogg_sync_pageout(&sync, &page);
        if (got < 0) continue;  // skipped bytes before a page
        if (got == 0) {
            if (offset >= kHeaderBytesLimit || offset >= source.Size()) break;
            char* buffer = ogg_sync_buffer(&sync, kReadSize);
            uint32_t read = 0;
            const AudioResult r = buffer ? source.Read(offset, buffer, kReadSize, &read) : kAudioOutOfMemory;
            if (r != kAudioOk) {
                result = r;
                break;
            }
            if (read == 0) break;
            ogg_sync_wrote(&sync, long(read));
            offset += read;
            continue;
        }
        if (!haveStream) {
            if (!ogg_page_bos(&page)) continue;
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            haveStream = true;
        }
        if (ogg_stream_pagein(&stream, &page) != 0) continue;  // a page of another stream
        ogg_packet packet;
        int out;
        while (!done && (out = ogg_stream_packetout(&stream, &packet)) != 0) {
            if (out < 0) continue;  // a gap: the header packet that follows is checked anyway
            AudioResult r = kAudioOk;
            if (packets == 0) r = CheckIdentification(packet);
            else if (packets == 1 && !HeaderType(packet, 3)) r = kAudioMalformedContent;
            else if (packets == 2) r = CheckSetup(packet);
            ++packets;
            if (r != kAudioOk) {
                result = r;
                done = true;
            } else if (packets == 3) {
                result = kAudioOk;
                done = true;
            }
        }
    }
    if (haveStream) ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return result;
}

}  // namespace plat::audio
