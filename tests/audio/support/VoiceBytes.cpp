#include "audio/support/VoiceBytes.h"

#include <speex/speex.h>

#include <algorithm>
#include <cmath>

#include "audio/VoiceData.h"
#include "meta/MetaStream.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/StreamBytes.h"

namespace test {

std::vector<int16_t> SineTone(double hz, int rate, int count, double amplitude) {
    std::vector<int16_t> out(size_t(std::max(count, 0)));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(std::lround(amplitude * std::sin(2.0 * M_PI * hz * double(i) / rate)));
    return out;
}

std::vector<float> StereoOf(const std::vector<int16_t>& mono) {
    std::vector<float> out(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i) out[2 * i] = out[2 * i + 1] = float(mono[i]) / 32768.0f;
    return out;
}

std::vector<VoicePacket> EncodeVoice(int mode, const std::vector<int16_t>& samples, const std::vector<int>& qualities) {
    void* state = speex_encoder_init(speex_lib_get_mode(mode));
    int frame = 0;
    speex_encoder_ctl(state, SPEEX_GET_FRAME_SIZE, &frame);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<VoicePacket> packets;
    std::vector<spx_int16_t> input(static_cast<size_t>(frame));
    for (size_t at = 0; at + size_t(frame) <= samples.size(); at += size_t(frame)) {
        int quality = qualities.empty() ? 8 : qualities[std::min(packets.size(), qualities.size() - 1)];
        speex_encoder_ctl(state, SPEEX_SET_QUALITY, &quality);
        std::copy(samples.begin() + long(at), samples.begin() + long(at) + frame, input.begin());
        speex_bits_reset(&bits);
        speex_encode_int(state, input.data(), &bits);
        VoicePacket packet(size_t(speex_bits_nbytes(&bits)));
        speex_bits_write(&bits, reinterpret_cast<char*>(packet.data()), int(packet.size()));
        packets.push_back(std::move(packet));
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(state);
    return packets;
}

std::vector<int16_t> DecodeVoiceReference(int mode, const std::vector<VoicePacket>& packets) {
    void* state = speex_decoder_init(speex_lib_get_mode(mode));
    int on = 1;
    speex_decoder_ctl(state, SPEEX_SET_ENH, &on);
    int frame = 0;
    speex_decoder_ctl(state, SPEEX_GET_FRAME_SIZE, &frame);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<int16_t> out;
    std::vector<spx_int16_t> samples(static_cast<size_t>(frame));
    for (const VoicePacket& packet : packets) {
        speex_bits_read_from(&bits, reinterpret_cast<const char*>(packet.data()), int(packet.size()));
        if (speex_decode_int(state, &bits, samples.data()) != 0) std::fill(samples.begin(), samples.end(), 0);
        out.insert(out.end(), samples.begin(), samples.end());
    }
    speex_bits_destroy(&bits);
    speex_decoder_destroy(state);
    return out;
}

VoiceFields VoiceFieldsOf(int mode, int rate, const std::vector<VoicePacket>& packets) {
    VoiceFields f;
    f.mode = mode;
    f.sampleRate = rate;
    f.packetSamples = mode == 0 ? 160 : mode == 1 ? 320 : 640;
    for (const VoicePacket& p : packets) {
        f.positions.push_back(int32_t(f.data.size()));
        f.data.insert(f.data.end(), p.begin(), p.end());
    }
    f.allPacketsSize = int32_t(f.data.size());
    f.length = float(packets.size() * size_t(f.packetSamples)) / float(rate);
    return f;
}

std::vector<uint8_t> VoiceSectionBytes(const VoiceFields& f) {
    ByteBuilder positions;
    positions.U32(uint32_t(f.positions.size()));
    for (int32_t p : f.positions) positions.U32(uint32_t(p));
    ByteBuilder b;
    b.Chars(f.encrypted ? "1" : "0").F32(f.length).U32(uint32_t(f.allPacketsSize)).U32(uint32_t(f.packetSamples));
    b.U32(uint32_t(f.sampleRate)).U32(uint32_t(f.mode)).Block(positions).Bytes(f.data);
    return b.Get();
}

std::vector<uint8_t> VoiceFileBytes(const VoiceFields& f) {
    MetaStream s;
    if (!s.OpenForWrite(Symbol("voice.test"), false)) return {};
    s.AddVersionInfo(GetMetaClassDescription<VoiceData>());
    std::vector<uint8_t> section = VoiceSectionBytes(f);
    if (!section.empty()) s.SerializeBytes(section.data(), uint32_t(section.size()));
    return BytesOf(s.CloseToStream());
}

} // namespace test
