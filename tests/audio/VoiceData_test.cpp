// Voice data: its stored form (binary and JSON), tones through the codec, which packets the
// cipher covers, packet buffers on the stack and the engine heap, the reflected operations,
// and damaged data decoding as silence.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/VoiceData.h"
#include "audio/support/VoiceBytes.h"
#include "core/Blowfish.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/EngineHeap.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/MetaStream_JSON.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/StreamBytes.h"
#include "resource/HandleObjectInfo.h"
#include "support/HeapGauge.h"
#include "support/ToneMeasure.h"

namespace {

using test::VoiceFields;
using test::VoicePacket;

constexpr uint8_t kVoiceTestKey[] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x97, 0x93};
constexpr int16_t kVoiceFill = 0x5A5A;

MetaClassDescription* VoiceClass() { return GetMetaClassDescription<VoiceData>(); }

int VoiceRead(VoiceData& voice, const std::vector<uint8_t>& bytes, const char* name = "line_7.voice") {
    MetaStream s;
    if (!s.Open(StreamOf(bytes, Symbol(name)), MetaStreamInterface::eMode_Read, 0)) return -1;
    s.SetAddressSymbol(Symbol(name));
    return Meta::PerformOperation(&voice, VoiceClass(), nullptr, MetaOperation_Serialize, &s);
}

std::vector<uint8_t> VoiceWritten(VoiceData& voice) {
    MetaStream s;
    if (!s.OpenForWrite(Symbol("voice.test"), false)) return {};
    if (Meta::PerformOperation(&voice, VoiceClass(), nullptr, MetaOperation_Serialize, &s) != eMetaOp_Succeed) return {};
    return BytesOf(s.CloseToStream());
}

std::vector<int16_t> VoiceDecoded(VoiceData& voice, size_t samples) {
    std::vector<int16_t> out(samples, kVoiceFill);
    voice.Decode(out.data(), int(out.size() * 2));
    return out;
}

std::vector<int16_t> VoiceFrame(const std::vector<int16_t>& samples, size_t frame, size_t frameSize) {
    return {samples.begin() + long(frame * frameSize), samples.begin() + long((frame + 1) * frameSize)};
}

bool VoiceAllZero(const std::vector<int16_t>& samples, size_t from = 0, size_t to = SIZE_MAX) {
    for (size_t i = from; i < std::min(to, samples.size()); ++i)
        if (samples[i] != 0) return false;
    return true;
}

std::string VoiceConsole() {
    std::string text;
    if (ConsoleBase* c = GetEngineConsole())
        for (size_t i = 0; i < c->GetLineCount(); ++i) text += c->GetLine(i).mText + "\n";
    return text;
}

size_t VoiceCount(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Packets padded with zero bytes to size (the codec reads one frame and ignores the rest).
VoicePacket VoicePadded(VoicePacket packet, size_t size) {
    packet.resize(size, 0);
    return packet;
}

// frames of narrowband tone at quality 8, one packet each.
std::vector<VoicePacket> VoiceNarrowbandTone(int frames) {
    return test::EncodeVoice(plat::kSpeexNarrowband, test::SineTone(440.0, 8000, frames * 160, 8000.0), {8});
}

class VoiceDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        Blowfish::ClearKey();
        ASSERT_TRUE(CreateEngineConsole(false));
        GetEngineConsole()->ClearLines();
    }
    void TearDown() override {
        Blowfish::ClearKey();
        DestroyEngineConsole();
    }
};

TEST_F(VoiceDataTest, StoredFormIsTheMembersInOrderThenThePacketDataAndWritesBackByteForByte) {
    EXPECT_EQ(VoiceClass()->GetTypeName(), "VoiceData");
    EXPECT_EQ(VoiceClass()->GetExtension(), nullptr);
    VoiceFields f;
    f.encrypted = true;
    f.length = 1.25f;
    f.packetSamples = 999;
    f.sampleRate = 8000;
    f.mode = 1;
    f.positions = {0, 3, 5};
    f.data = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    f.allPacketsSize = 9;
    const std::vector<uint8_t> file = test::VoiceFileBytes(f);

    VoiceData voice;
    ASSERT_EQ(VoiceRead(voice, file), eMetaOp_Succeed);
    EXPECT_TRUE(voice.mbEncrypted);
    EXPECT_EQ(voice.mLength, 1.25f);
    EXPECT_EQ(voice.mAllPacketsSize, 9);
    EXPECT_EQ(voice.mPacketSamples, 999);
    EXPECT_EQ(voice.mSampleRate, 8000);
    EXPECT_EQ(voice.mMode, 1);
    ASSERT_EQ(voice.GetPacketCount(), 3);
    EXPECT_EQ(std::vector<int32_t>(voice.mPacketPositions.begin(), voice.mPacketPositions.end()), f.positions);
    EXPECT_EQ(BytesOf(voice.mpPacketData), f.data);
    EXPECT_EQ(VoiceWritten(voice), file);
}

TEST_F(VoiceDataTest, ReadFromJsonItHasNoPacketDataAndDecodesSilenceReportedOnce) {
    VoiceData source;
    source.mLength = 0.04f;
    source.mAllPacketsSize = 40;
    source.mSampleRate = 8000;
    source.mPacketPositions.PushBack(0);
    source.mPacketPositions.PushBack(20);
    Ptr<DataStream> text = EmptyStream();
    {
        MetaStream_JSON json(MetaStreamInterface::eMode_Write);
        ASSERT_TRUE(json.Open(text, MetaStreamInterface::eMode_Write, 0));
        ASSERT_EQ(Meta::PerformOperation(&source, VoiceClass(), nullptr, MetaOperation_Serialize, &json), eMetaOp_Succeed);
        ASSERT_TRUE(json.Close());
    }
    VoiceData read;
    {
        MetaStream_JSON json(MetaStreamInterface::eMode_Read);
        ASSERT_TRUE(json.Open(StreamOf(TextOf(text)), MetaStreamInterface::eMode_Read, 0));
        json.SetAddressSymbol(Symbol("line_3.voice"));
        ASSERT_EQ(Meta::PerformOperation(&read, VoiceClass(), nullptr, MetaOperation_Serialize, &json), eMetaOp_Succeed);
    }
    EXPECT_EQ(read.mAllPacketsSize, 40);
    EXPECT_EQ(read.GetPacketCount(), 2);
    EXPECT_FALSE(read.mpPacketData);
    const std::vector<int16_t> out = VoiceDecoded(read, 2 * 160 + 17);
    EXPECT_EQ(read.mPacketSamples, 160);
    EXPECT_TRUE(VoiceAllZero(out));
    VoiceDecoded(read, 320);
    EXPECT_EQ(VoiceCount(VoiceConsole(), "Voice data line_3.voice has no packet data; it decodes as silence"), 1u) << VoiceConsole();

    // Packet bytes cannot go into a JSON document: the write fails instead of dropping them.
    VoiceData held;
    ASSERT_EQ(VoiceRead(held, test::VoiceFileBytes(test::VoiceFieldsOf(0, 8000, {{1, 2, 3}}))), eMetaOp_Succeed);
    MetaStream_JSON json(MetaStreamInterface::eMode_Write);
    ASSERT_TRUE(json.Open(EmptyStream(), MetaStreamInterface::eMode_Write, 0));
    EXPECT_EQ(Meta::PerformOperation(&held, VoiceClass(), nullptr, MetaOperation_Serialize, &json), eMetaOp_Fail);
}

TEST_F(VoiceDataTest, NarrowbandAndWidebandTonesDecodeToTheSameTone) {
    struct Case {
        int mode;
        int rate;
        double hz;
        int frame;
    } const cases[] = {{plat::kSpeexNarrowband, 8000, 440.0, 160}, {plat::kSpeexWideband, 16000, 1000.0, 320}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const int frames = 50;
        const std::vector<int16_t> tone = test::SineTone(c.hz, c.rate, frames * c.frame, 8000.0);
        const std::vector<VoicePacket> packets = test::EncodeVoice(c.mode, tone, {8});
        ASSERT_EQ(packets.size(), size_t(frames));
        VoiceFields f = test::VoiceFieldsOf(c.mode, c.rate, packets);
        f.packetSamples = 7;
        VoiceData voice;
        ASSERT_EQ(VoiceRead(voice, test::VoiceFileBytes(f)), eMetaOp_Succeed);
        const size_t decoded = size_t(frames * c.frame);
        const std::vector<int16_t> out = VoiceDecoded(voice, decoded + 1000);
        EXPECT_EQ(voice.mPacketSamples, c.frame);
        EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + long(decoded)),
                  test::DecodeVoiceReference(c.mode, packets));
        EXPECT_TRUE(VoiceAllZero(out, decoded));

        // Past the codec's delay (five frames), against the tone that went in.
        const size_t from = size_t(5 * c.frame);
        const size_t span = decoded - from;
        const std::vector<float> heard = test::StereoOf(out), sent = test::StereoOf(tone);
        EXPECT_NEAR(test::ToneFrequency(heard, 0, from, span, c.rate), c.hz, c.hz * 0.02);
        const double levelDb = 20.0 * std::log10(test::Rms(heard, 0, from, span) / test::Rms(sent, 0, from, span));
        EXPECT_LT(std::fabs(levelDb), 3.0);
    }
}

TEST_F(VoiceDataTest, DecodeAllStopsBeforeAPacketThatWouldPassTheOutputAndZeroesTheRest) {
    const std::vector<VoicePacket> packets = VoiceNarrowbandTone(4);
    const std::vector<int16_t> reference = test::DecodeVoiceReference(plat::kSpeexNarrowband, packets);
    VoiceData voice;
    ASSERT_EQ(VoiceRead(voice, test::VoiceFileBytes(test::VoiceFieldsOf(0, 8000, packets))), eMetaOp_Succeed);
    plat::SpeexBitReader bits;
    plat::SpeexDecoder decoder;
    ASSERT_TRUE(voice.CreateDecoder(bits, decoder));
    // Room for two and a half packets, and a guard behind it that nothing may touch.
    std::vector<int16_t> out(2 * 160 + 80 + 16, kVoiceFill);
    EXPECT_EQ(voice.DecodeAll(bits, decoder, out.data(), (2 * 160 + 80) * 2), 0);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 320), std::vector<int16_t>(reference.begin(), reference.begin() + 320));
    EXPECT_TRUE(VoiceAllZero(out, 320, 400));
    EXPECT_EQ(std::vector<int16_t>(out.begin() + 400, out.end()), std::vector<int16_t>(16, kVoiceFill));
    // One packet by itself answers its bytes.
    std::vector<int16_t> one(160);
    EXPECT_EQ(voice.DecodePacket(bits, decoder, 2, one.data()), 320);
    VoiceData::DestroyDecoder(bits, decoder);
    EXPECT_FALSE(bits.IsReady());
    EXPECT_FALSE(decoder.IsReady());
}

// Packet 0 of 8 bytes, packets 1..63 as encoded, packet 64 of 30 bytes, packet 65 as encoded.
std::vector<VoicePacket> VoiceCipherPackets() {
    std::vector<int> qualities(66, 5);
    qualities[0] = 0;
    std::vector<VoicePacket> packets =
        test::EncodeVoice(plat::kSpeexNarrowband, test::SineTone(300.0, 8000, 66 * 160, 6000.0), qualities);
    if (packets.size() != 66 || packets[0].size() > 8 || packets[64].size() > 30) return {};
    packets[0] = VoicePadded(packets[0], 8);
    packets[64] = VoicePadded(packets[64], 30);
    return packets;
}

TEST_F(VoiceDataTest, TheCipherCoversTheWholeBlocksOfEverySixtyFourthPacketLongerThanOneBlock) {
    const std::vector<VoicePacket> plain = VoiceCipherPackets();
    ASSERT_EQ(plain.size(), 66u) << "the encoder's packet sizes changed";
    ASSERT_TRUE(Blowfish::SetKey(kVoiceTestKey, sizeof kVoiceTestKey));
    std::vector<VoicePacket> stored = plain;
    ASSERT_TRUE(Blowfish::EncryptBuffer(stored[64].data(), 24)); // the 6-byte tail stays plain
    const std::vector<int16_t> reference = test::DecodeVoiceReference(plat::kSpeexNarrowband, plain);

    struct Case {
        const char* what;
        bool flag;
        bool key;
        bool enciphered;
        size_t packets;
        size_t junk;    // bytes behind mAllPacketsSize
        int silentFrame; // -1: every frame as the plain packets decode
    } const cases[] = {
        {"enciphered, with the key", true, true, true, 66, 0, -1},
        {"packet 64 last: its size ends at the stated size", true, true, true, 65, 16, -1},
        {"flag clear: nothing deciphered", false, true, false, 66, 0, -1},
        {"no key: the enciphered packet is silent", true, false, true, 66, 0, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GetEngineConsole()->ClearLines();
        const std::vector<VoicePacket>& source = c.enciphered ? stored : plain;
        VoiceFields f =
            test::VoiceFieldsOf(0, 8000, std::vector<VoicePacket>(source.begin(), source.begin() + long(c.packets)));
        f.encrypted = c.flag;
        f.data.resize(f.data.size() + c.junk, 0xEE);
        if (c.key)
            ASSERT_TRUE(Blowfish::SetKey(kVoiceTestKey, sizeof kVoiceTestKey));
        else
            Blowfish::ClearKey();
        VoiceData voice;
        ASSERT_EQ(VoiceRead(voice, test::VoiceFileBytes(f), "line_9.voice"), eMetaOp_Succeed);
        const std::vector<int16_t> out = VoiceDecoded(voice, c.packets * 160);
        VoiceDecoded(voice, c.packets * 160);
        if (c.silentFrame < 0) {
            EXPECT_EQ(out, std::vector<int16_t>(reference.begin(), reference.begin() + long(out.size())));
            EXPECT_EQ(VoiceConsole(), "");
        } else {
            EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 64 * 160),
                      std::vector<int16_t>(reference.begin(), reference.begin() + 64 * 160));
            EXPECT_TRUE(VoiceAllZero(VoiceFrame(out, size_t(c.silentFrame), 160)));
            EXPECT_EQ(VoiceCount(VoiceConsole(), "Voice data line_9.voice is enciphered and there is no cipher key"), 1u)
                << VoiceConsole();
        }
    }
}

TEST_F(VoiceDataTest, PacketsOf248And250BytesDecodeFromTheStackAndAGivenBackHeapBlock) {
    std::vector<VoicePacket> packets = VoiceNarrowbandTone(2);
    ASSERT_EQ(packets.size(), 2u);
    packets[0] = VoicePadded(packets[0], 248);
    packets[1] = VoicePadded(packets[1], 250);
    const std::vector<int16_t> reference = test::DecodeVoiceReference(plat::kSpeexNarrowband, packets);
    VoiceData voice;
    ASSERT_EQ(VoiceRead(voice, test::VoiceFileBytes(test::VoiceFieldsOf(0, 8000, packets))), eMetaOp_Succeed);
    plat::SpeexBitReader bits;
    plat::SpeexDecoder decoder;
    ASSERT_TRUE(voice.CreateDecoder(bits, decoder));
    std::vector<int16_t> out(320);
    struct Case {
        int index;
        uint64_t heapBytes; // engine-heap bytes the packet allocated (header included)
    } const cases[] = {{0, 0}, {1, 256 + EngineHeap::kHeaderSize}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const uint64_t allocatedBefore = EngineHeap::GetBytesAllocatedTotal();
        const uint32_t inUseBefore = EngineHeap::GetBytesInUse();
        EXPECT_EQ(voice.DecodePacket(bits, decoder, c.index, out.data() + c.index * 160), 320);
        EXPECT_EQ(EngineHeap::GetBytesAllocatedTotal() - allocatedBefore, c.heapBytes);
        EXPECT_EQ(EngineHeap::GetBytesInUse(), inUseBefore);
    }
    EXPECT_EQ(out, reference);
    VoiceData::DestroyDecoder(bits, decoder);
}

TEST_F(VoiceDataTest, OperationsKeepTheRecordAnswerOneAndASecondReadReplacesThePacketData) {
    VoiceData voice;
    HandleObjectInfo* record = HandleObjectInfo::Create(ResourceAddress("line_5.voice"), VoiceClass(), nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Meta::PerformOperation(&voice, VoiceClass(), nullptr, MetaOperation_AttachToHandle, record), eMetaOp_Succeed);
    EXPECT_EQ(voice.mpHandleObjectInfo, record);
    MetaOperationFn op29 = VoiceClass()->FindOperation(29);
    ASSERT_NE(op29, nullptr);
    EXPECT_EQ(op29(&voice, VoiceClass(), nullptr, nullptr), eMetaOp_Succeed);

    VoiceFields first = test::VoiceFieldsOf(0, 8000, {{1, 2, 3}, {4, 5}});
    VoiceFields second = test::VoiceFieldsOf(0, 8000, {{9, 8, 7, 6}});
    ASSERT_EQ(VoiceRead(voice, test::VoiceFileBytes(first)), eMetaOp_Succeed);
    Ptr<DataStream> old = voice.mpPacketData;
    ASSERT_TRUE(old);
    EXPECT_EQ(old->mRefCount.load(), 2);
    ASSERT_EQ(VoiceRead(voice, test::VoiceFileBytes(second)), eMetaOp_Succeed);
    EXPECT_EQ(old->mRefCount.load(), 1);
    ASSERT_TRUE(voice.mpPacketData);
    EXPECT_EQ(voice.mpPacketData->mRefCount.load(), 1);
    EXPECT_EQ(BytesOf(voice.mpPacketData), second.data);
    EXPECT_EQ(voice.GetPacketCount(), 1);
    EXPECT_EQ(voice.mpHandleObjectInfo, record); // a read keeps the record

    // Reports name the resource by its record.
    voice.mMode = 7;
    VoiceDecoded(voice, 160);
    EXPECT_EQ(VoiceCount(VoiceConsole(), "Voice data line_5.voice has decoder mode 7"), 1u) << VoiceConsole();
    voice.mpHandleObjectInfo = nullptr;
    HandleObjectInfo::DestroyUnreferenced();
}

TEST_F(VoiceDataTest, DamagedDataDecodesAsSilenceWhereItIsDamaged) {
    const std::vector<VoicePacket> packets = VoiceNarrowbandTone(4);
    ASSERT_EQ(packets.size(), 4u);
    const std::vector<int16_t> reference = test::DecodeVoiceReference(plat::kSpeexNarrowband, packets);
    const VoiceFields good = test::VoiceFieldsOf(0, 8000, packets);
    const int32_t p1 = good.positions[1], p2 = good.positions[2];
    // 0 1001: a narrowband frame of mode 9, which the codec refuses.
    VoicePacket refused(packets[2].size(), 0);
    refused[0] = 0x4C;

    struct Case {
        const char* what;
        int32_t mode;
        std::vector<int32_t> positions; // empty: as laid out
        int32_t sizeChange;             // added to mAllPacketsSize
        bool refuse;                    // packet 2 replaced by refused bytes
        std::vector<int> silent;        // frames that must be silent; every one when set-up fails
        int goodFrames;                 // leading frames as the reference decodes them
        const char* report;
    } const cases[] = {
        {"mode 3", 3, {}, 0, false, {0, 1, 2, 3}, 0, "has decoder mode 3, not 0, 1 or 2"},
        {"mode -1", -1, {}, 0, false, {0, 1, 2, 3}, 0, "has decoder mode -1"},
        {"descending positions", 0, {0, p2, p1, good.positions[3]}, 0, false, {1}, 1, "has packet 1 out of place"},
        {"negative position", 0, {-4, p1, p2, good.positions[3]}, 0, false, {0}, 0, "has packet 0 out of place"},
        {"position past the size", 0, {0, p1, p2, good.allPacketsSize + 5}, 0, false, {2, 3}, 2,
         "has packet 2 out of place"},
        {"size larger than the bytes held", 0, {}, 100, false, {3}, 3, "has packet 3 out of place"},
        {"size cutting a packet away", 0, {}, -int32_t(packets[3].size()), false, {3}, 3, "has packet 3 out of place"},
        {"a packet the codec refuses", 0, {}, 0, true, {2}, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GetEngineConsole()->ClearLines();
        std::vector<VoicePacket> source = packets;
        if (c.refuse) source[2] = refused;
        VoiceFields f = test::VoiceFieldsOf(0, 8000, source);
        f.mode = c.mode;
        f.packetSamples = 160;
        if (!c.positions.empty()) f.positions = c.positions;
        f.allPacketsSize += c.sizeChange;
        VoiceData voice;
        ASSERT_EQ(VoiceRead(voice, test::VoiceFileBytes(f)), eMetaOp_Succeed);
        if (c.mode != 0) {
            plat::SpeexBitReader bits;
            plat::SpeexDecoder decoder;
            EXPECT_FALSE(voice.CreateDecoder(bits, decoder));
            EXPECT_FALSE(bits.IsReady() || decoder.IsReady());
        }
        const std::vector<int16_t> out = VoiceDecoded(voice, 4 * 160 + 40);
        VoiceDecoded(voice, 4 * 160);
        for (int frame : c.silent) {
            EXPECT_TRUE(VoiceAllZero(VoiceFrame(out, size_t(frame), 160))) << frame;
        }
        EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + c.goodFrames * 160),
                  std::vector<int16_t>(reference.begin(), reference.begin() + c.goodFrames * 160));
        EXPECT_TRUE(VoiceAllZero(out, 4 * 160));
        if (c.report) {
            EXPECT_EQ(VoiceCount(VoiceConsole(), c.report), 1u) << VoiceConsole();
        }
    }
}

TEST_F(VoiceDataTest, APositionCountPastTheBytesLeftIsRefusedBeforeAnythingIsReserved) {
    ByteBuilder positions;
    positions.U32(0x3FFFFFFF).U32(0).U32(4);
    ByteBuilder b;
    b.Chars("0").F32(1.0f).U32(8).U32(160).U32(8000).U32(0).Block(positions).U32(0).U32(0);
    MetaStream s;
    ASSERT_TRUE(s.OpenForWrite(Symbol("count.voice"), false));
    s.AddVersionInfo(VoiceClass());
    std::vector<uint8_t> section = b.Get();
    s.SerializeBytes(section.data(), uint32_t(section.size()));
    const std::vector<uint8_t> file = BytesOf(s.CloseToStream());
    test::HeapPeak peak;
    VoiceData voice;
    EXPECT_EQ(VoiceRead(voice, file), eMetaOp_Fail);
    EXPECT_LT(peak.Growth(), 1 << 20);
    EXPECT_EQ(voice.GetPacketCount(), 0);
}

} // namespace
