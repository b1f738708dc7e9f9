// The voice codec layer: which modes make a decoder and their frame sizes, the only
// control requests it passes on, and silence from a decoder or reader that is not ready.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/SpeexDecoder.h"

namespace {

TEST(SpeexDecoderLayer, ModesMakeDecodersOfTheirFrameSizeAndOnlyThreeRequestsPassOn) {
    struct Case {
        int mode;
        int frame; // 0: refused
    } const cases[] = {{0, 160}, {1, 320}, {2, 640}, {3, 0}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        plat::SpeexDecoder decoder;
        EXPECT_EQ(decoder.Create(c.mode), c.frame != 0);
        EXPECT_EQ(decoder.GetFrameSize(), c.frame);
        int value = 0;
        EXPECT_EQ(decoder.Control(plat::kSpeexGetFrameSize, &value), c.frame != 0);
        EXPECT_EQ(value, c.frame);
        value = 1;
        EXPECT_EQ(decoder.Control(plat::kSpeexSetEnhancement, &value), c.frame != 0);
        value = 11025;
        EXPECT_EQ(decoder.Control(plat::kSpeexSetSamplingRate, &value), c.frame != 0);
        // Requests the layer does not pass on (the bit rate, the quality).
        for (int request : {4, 25, 19}) EXPECT_FALSE(decoder.Control(request, &value)) << request;
        EXPECT_FALSE(decoder.Control(plat::kSpeexGetFrameSize, nullptr));
        decoder.Destroy();
        EXPECT_FALSE(decoder.IsReady());
        EXPECT_EQ(decoder.GetFrameSize(), 0);
    }
}

TEST(SpeexDecoderLayer, AReaderTakesWholePacketsOnlyWhenReadyAndAnUnreadyPairDecodesSilence) {
    const unsigned char packet[] = {0x12, 0x34};
    plat::SpeexBitReader bits;
    EXPECT_FALSE(bits.Load(packet, 2));
    ASSERT_TRUE(bits.Init());
    EXPECT_TRUE(bits.Load(packet, 2));
    EXPECT_FALSE(bits.Load(packet, 0));
    EXPECT_FALSE(bits.Load(nullptr, 2));

    plat::SpeexDecoder decoder;
    ASSERT_TRUE(decoder.Create(plat::kSpeexNarrowband));
    std::vector<int16_t> out(160, 77);
    bits.Destroy();
    EXPECT_FALSE(decoder.DecodeFrame(bits, out.data()));
    EXPECT_EQ(out, std::vector<int16_t>(160, 0));
}

} // namespace
