#pragma once
// Voice fixtures written by the tests: tones encoded with libspeex's own encoder (one packet a
// frame), the same packets decoded by libspeex directly (the reference a VoiceData must
// match), and the stored form of a VoiceData put together by hand.
#include <cstdint>
#include <vector>

namespace test {

using VoicePacket = std::vector<uint8_t>;

// count samples of a sine of hz at rate, peak amplitude.
std::vector<int16_t> SineTone(double hz, int rate, int count, double amplitude);
// Mono samples as the stereo frames the tone measures take.
std::vector<float> StereoOf(const std::vector<int16_t>& mono);
// One packet per whole frame of samples, for mode 0, 1 or 2; frame i is encoded at
// qualities[min(i, last)].
std::vector<VoicePacket> EncodeVoice(int mode, const std::vector<int16_t>& samples, const std::vector<int>& qualities);
// Every packet decoded in order by a fresh decoder of mode with enhancement on; a packet the
// decoder refuses gives a silent frame.
std::vector<int16_t> DecodeVoiceReference(int mode, const std::vector<VoicePacket>& packets);

// The members of a stored VoiceData and the packet data behind them.
struct VoiceFields {
    bool encrypted = false;
    float length = 0.0f;
    int32_t allPacketsSize = 0;
    int32_t packetSamples = 0;
    int32_t sampleRate = 0;
    int32_t mode = 0;
    std::vector<int32_t> positions;
    std::vector<uint8_t> data;
};
// Fields holding packets laid end to end (allPacketsSize, positions and data filled).
VoiceFields VoiceFieldsOf(int mode, int rate, const std::vector<VoicePacket>& packets);
// The main-section bytes: the members as stored, then the data.
std::vector<uint8_t> VoiceSectionBytes(const VoiceFields& fields);
// A whole binary meta stream holding that section and the VoiceData version record.
std::vector<uint8_t> VoiceFileBytes(const VoiceFields& fields);

} // namespace test
