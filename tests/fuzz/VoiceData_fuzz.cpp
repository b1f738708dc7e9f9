// Voice data: whatever bytes read as one decode into a bounded buffer without reading outside
// the packet data or writing past the buffer; what reads writes back and reads again the same.
#include <algorithm>
#include <utility>
#include <vector>

#include "audio/VoiceData.h"
#include "audio/support/VoiceBytes.h"
#include "core/Blowfish.h"
#include "fuzz/FuzzHarness.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"

namespace {

constexpr uint8_t kVoiceFuzzKey[] = {0x27, 0x18, 0x28, 0x18, 0x28, 0x45, 0x90, 0x45};
constexpr size_t kVoiceFuzzSamples = 16384;
constexpr int16_t kVoiceFuzzGuard = 0x5A5A;
constexpr uint64_t kVoiceFuzzMaxInflation = 1032;

// The test key while it lives, unless the process has a key already.
struct VoiceFuzzKey {
    VoiceFuzzKey() : mSet(!Blowfish::HasKey()) {
        if (mSet) Blowfish::SetKey(kVoiceFuzzKey, sizeof kVoiceFuzzKey);
    }
    ~VoiceFuzzKey() {
        if (mSet) Blowfish::ClearKey();
    }
    bool mSet;
};

int VoiceFuzzRead(VoiceData& voice, const std::vector<uint8_t>& bytes) {
    MetaStream s;
    if (!s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0)) return eMetaOp_Fail;
    s.SetStreamFlags(s.GetStreamFlags() | MetaStreamInterface::eStreamFlag_SkipVersionCheck);
    return Meta::PerformOperation(&voice, GetMetaClassDescription<VoiceData>(), nullptr, MetaOperation_Serialize, &s);
}

std::vector<uint8_t> VoiceFuzzWrite(VoiceData& voice) {
    MetaStream s;
    if (!s.OpenForWrite(Symbol("fuzz.voice"), false)) return {};
    if (Meta::PerformOperation(&voice, GetMetaClassDescription<VoiceData>(), nullptr, MetaOperation_Serialize, &s) !=
        eMetaOp_Succeed)
        return {};
    return BytesOf(s.CloseToStream());
}

std::vector<test::VoicePacket> VoiceFuzzTone(int mode, int rate, int frames) {
    const int frame = mode == 0 ? 160 : 320;
    return test::EncodeVoice(mode, test::SineTone(440.0, rate, frames * frame, 8000.0), {8});
}

} // namespace

GE_FUZZ_BUDGET(VoiceData, fuzz::kBudgetPerDecodedByte);

GE_FUZZ_HARNESS(VoiceData, 1 << 20, fuzz::kRoundTripPerByte) {
    VoiceFuzzKey key;
    VoiceData voice;
    if (VoiceFuzzRead(voice, std::vector<uint8_t>(data, data + size)) != eMetaOp_Succeed) return;
    // Counts stay within what the bytes hold once inflated (a compressed section holds
    // about a thousand times its stored bytes at most).
    const uint64_t held = uint64_t(size) * kVoiceFuzzMaxInflation;
    FUZZ_CHECK(uint64_t(voice.GetPacketCount()) * 4 <= held);
    FUZZ_CHECK(!voice.mpPacketData || voice.mpPacketData->GetSize() <= held);

    std::vector<int16_t> out(kVoiceFuzzSamples + 16, kVoiceFuzzGuard);
    voice.Decode(out.data(), int(kVoiceFuzzSamples * 2));
    for (size_t i = kVoiceFuzzSamples; i < out.size(); ++i) FUZZ_CHECK(out[i] == kVoiceFuzzGuard);
    if (voice.mMode >= 0 && voice.mMode <= 2) {
        FUZZ_CHECK(voice.mPacketSamples == 160 << voice.mMode);
        // Behind the packets that fit, the output is silent.
        const size_t frame = size_t(voice.mPacketSamples);
        const size_t decoded = std::min(size_t(voice.GetPacketCount()), kVoiceFuzzSamples / frame) * frame;
        for (size_t i = decoded; i < kVoiceFuzzSamples; ++i) FUZZ_CHECK(out[i] == 0);
    } else {
        for (size_t i = 0; i < kVoiceFuzzSamples; ++i) FUZZ_CHECK(out[i] == 0);
    }

    const std::vector<uint8_t> written = VoiceFuzzWrite(voice);
    FUZZ_CHECK(!written.empty());
    VoiceData again;
    FUZZ_CHECK(VoiceFuzzRead(again, written) == eMetaOp_Succeed);
    FUZZ_CHECK(again.GetPacketCount() == voice.GetPacketCount());
    for (int32_t i = 0; i < voice.GetPacketCount() && i < again.GetPacketCount(); ++i)
        FUZZ_CHECK(again.mPacketPositions[i] == voice.mPacketPositions[i]);
    FUZZ_CHECK(BytesOf(again.mpPacketData) == BytesOf(voice.mpPacketData));
}

GE_FUZZ_SEEDS(VoiceData) {
    fuzz::EnsureEngine();
    VoiceFuzzKey key;
    const test::VoiceFields narrowband = test::VoiceFieldsOf(0, 8000, VoiceFuzzTone(0, 8000, 6));

    test::VoiceFields wideband = test::VoiceFieldsOf(1, 16000, VoiceFuzzTone(1, 16000, 4));

    // Packet 0 enciphered in whole blocks, its tail plain.
    std::vector<test::VoicePacket> packets = VoiceFuzzTone(0, 8000, 3);
    const size_t whole = packets[0].size() - packets[0].size() % 8;
    Blowfish::EncryptBuffer(packets[0].data(), whole);
    test::VoiceFields enciphered = test::VoiceFieldsOf(0, 8000, packets);
    enciphered.encrypted = true;

    test::VoiceFields mode3 = narrowband;
    mode3.mode = 3;
    test::VoiceFields descending = narrowband;
    std::swap(descending.positions[1], descending.positions[3]);
    test::VoiceFields oversized = narrowband;
    oversized.allPacketsSize += 1000;
    return {
        test::VoiceFileBytes(narrowband), test::VoiceFileBytes(wideband),   test::VoiceFileBytes(enciphered),
        test::VoiceFileBytes(mode3),      test::VoiceFileBytes(descending), test::VoiceFileBytes(oversized),
    };
}
