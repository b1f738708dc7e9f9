// Sound files written for the tests and the fuzz seeds: WAV by hand, Ogg Vorbis through
// libvorbisenc, and the Ogg edits the hostile cases need. No test framework here.
#include "platform/support/SoundFileBytes.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace test {

SampleFn Sine(double hz, int rate, float amplitude) {
    return [=](uint32_t frame, int) {
        return float(amplitude * std::sin(2.0 * M_PI * hz * double(frame) / double(rate)));
    };
}

namespace {

void SoundFilePut16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void SoundFilePut32(std::vector<uint8_t>& b, uint32_t v) {
    SoundFilePut16(b, v & 0xFFFF);
    SoundFilePut16(b, v >> 16);
}

}  // namespace

std::vector<uint8_t> MakeWav(int rate, int channels, int bits, uint32_t frames, const SampleFn& fn,
                             bool floatSamples) {
    const uint32_t width = uint32_t(bits / 8);
    const uint32_t dataBytes = frames * uint32_t(channels) * width;
    std::vector<uint8_t> b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    SoundFilePut32(b, 36 + dataBytes + (dataBytes & 1));
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    SoundFilePut32(b, 16);
    SoundFilePut16(b, floatSamples ? 3 : 1);
    SoundFilePut16(b, uint32_t(channels));
    SoundFilePut32(b, uint32_t(rate));
    SoundFilePut32(b, uint32_t(rate) * uint32_t(channels) * width);
    SoundFilePut16(b, uint32_t(channels) * width);
    SoundFilePut16(b, uint32_t(bits));
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    SoundFilePut32(b, dataBytes);
    for (uint32_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            const double v = std::fmax(-1.0, std::fmin(1.0, double(fn(f, c))));
            if (floatSamples) {
                float x = float(v);
                uint32_t u;
                std::memcpy(&u, &x, 4);
                SoundFilePut32(b, u);
            } else if (bits == 8) {
                b.push_back(uint8_t(std::lround(v * 127.0) + 128));
            } else if (bits == 16) {
                SoundFilePut16(b, uint32_t(int32_t(std::lround(v * 32767.0))) & 0xFFFF);
            } else if (bits == 24) {
                const int32_t x = int32_t(std::lround(v * 8388607.0));
                b.push_back(uint8_t(x));
                b.push_back(uint8_t(x >> 8));
                b.push_back(uint8_t(x >> 16));
            } else {
                SoundFilePut32(b, uint32_t(int32_t(std::lround(v * 2147483647.0))));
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

std::vector<std::vector<uint8_t>> SmallSoundFiles() {
    const auto tone = Sine(700, 22050);
    return {
        MakeWav(22050, 2, 16, 300, tone),
        MakeWav(11025, 1, 8, 200, tone),
        MakeWav(48000, 1, 32, 120, tone, true),
        MakeWav(32000, 2, 24, 90, tone),
        EncodeOgg(22050, 1, 3000, tone, 0.2f),
        EncodeOgg(44100, 2, 2000, tone, 0.0f),
    };
}

}  // namespace test
