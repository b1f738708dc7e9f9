#include <gtest/gtest.h>

#include "core/Blowfish.h"
#include "stream/ContainerChunkCache.h"
#include "stream/ContainerFormat.h"
#include "stream/DataStream_Container.h"
#include "core/LittleEndian.h"
#include "resource/support/ContainerBytes.h"
#include "resource/support/ContainerTestUtil.h"
#include "resource/support/TestKey.h"
#include "resource/support/TestStream.h"

namespace {

constexpr uint32_t kW = 65536;

Ptr<DataStream> OpenBytes(const Bytes& bytes, uint64_t* storedSize = nullptr, uint64_t offset = 0) {
    Ptr<DataStream> out;
    DataStream_Container::Open(out, TestStream::Make(bytes), offset, storedSize);
    return out;
}

Bytes Write(const Bytes& payload, const ContainerForm& form, uint32_t window = kW, uint64_t* written = nullptr) {
    Ptr<DataStream> destination = TestStream::Make();
    const uint64_t n = DataStream_Container::WriteContainer(destination, TestStream::Make(payload), 0, window,
                                                            form.mCompress, form.mEncipher);
    if (written) *written = n;
    return TestStream::Of(destination).mBytes;
}

std::vector<uint64_t> Offsets(const Bytes& container) {
    const uint32_t n = ReadLE32(&container[8]);
    std::vector<uint64_t> offsets;
    for (uint32_t i = 0; i <= n; ++i) offsets.push_back(ReadLE64(&container[12 + 8 * i]));
    return offsets;
}

class ContainerStream : public WithTestKey {};

} // namespace

TEST_F(ContainerStream, PayloadsRoundTripInEveryForm) {
    for (const NamedPayload& payload : RoundTripPayloads())
        for (const ContainerForm& form : kContainerForms) {
            SCOPED_TRACE(payload.mName + " as " + form.mName);
            uint64_t written = 0;
            const Bytes container = Write(payload.mBytes, form, kW, &written);
            EXPECT_EQ(written, container.size());
            uint64_t storedSize = 0;
            Ptr<DataStream> stream = OpenBytes(container, &storedSize);
            ASSERT_TRUE(stream);
            const Bytes image = DecodedImage(payload.mBytes, form, kW);
            EXPECT_EQ(SizeOf(*stream), image.size());
            if (form.mCompress) {
                EXPECT_EQ(storedSize, container.size()) << "offset[n] for the chunked forms";
                EXPECT_NE(dynamic_cast<DataStream_Container*>(stream.get()), nullptr);
            } else {
                EXPECT_EQ(storedSize, payload.mBytes.size()) << "P for QMCN";
                EXPECT_EQ(dynamic_cast<DataStream_Container*>(stream.get()), nullptr) << "QMCN is a plain window";
            }
            bool ok = false;
            EXPECT_EQ(ReadRange(*stream, 0, uint32_t(image.size()) + 10, &ok), image);
            EXPECT_TRUE(ok);
            EXPECT_EQ(CheckRandomReads(*stream, image, 99, 40), 0);
        }
}

TEST_F(ContainerStream, FilesHoldTheTagsReversed) {
    const Bytes payload = RandomBytes(100, 5);
    const char* expected[] = {"NCMQ", "ZCMQ", "ECMQ"};
    for (int i = 0; i < 3; ++i) {
        const Bytes container = Write(payload, kContainerForms[i]);
        EXPECT_EQ(std::string(container.begin(), container.begin() + 4), expected[i]);
    }
}

TEST_F(ContainerStream, AnEmptyChunkedPayloadIsTwentyBytes) {
    const Bytes container = Write({}, kContainerForms[1]);
    ASSERT_EQ(container.size(), 20u);
    EXPECT_EQ(ReadLE32(&container[4]), kW);
    EXPECT_EQ(ReadLE32(&container[8]), 0u);
    EXPECT_EQ(ReadLE64(&container[12]), 20u);
    uint64_t storedSize = 0;
    Ptr<DataStream> stream = OpenBytes(container, &storedSize);
    ASSERT_TRUE(stream);
    EXPECT_EQ(storedSize, 20u);
    EXPECT_EQ(SizeOf(*stream), 0u);
}

TEST_F(ContainerStream, ChunksAreStoredRawOnlyWhenDeflateDoesNotHelp) {
    Bytes payload = RandomBytes(kW, 6);
    payload.resize(2 * kW + 1, 0); // random chunk, zero chunk, one byte then padding
    for (const ContainerForm& form : {kContainerForms[1], kContainerForms[2]}) {
        const Bytes container = Write(payload, form);
        const std::vector<uint64_t> offsets = Offsets(container);
        ASSERT_EQ(offsets.size(), 4u);
        EXPECT_EQ(offsets[0], 8 * 3 + 20u);
        EXPECT_EQ(offsets[1] - offsets[0], kW) << form.mName << ": incompressible chunk stored raw";
        EXPECT_LT(offsets[2] - offsets[1], 1000u);
        EXPECT_LT(offsets[3] - offsets[2], 1000u);
        Ptr<DataStream> stream = OpenBytes(container);
        ASSERT_TRUE(stream);
        EXPECT_EQ(SizeOf(*stream), 3u * kW);
        const Bytes last = ReadRange(*stream, 2 * kW, kW);
        ASSERT_EQ(last.size(), kW);
        EXPECT_EQ(last[0], 0);
        EXPECT_EQ(Bytes(last.begin() + 1, last.end()), Bytes(kW - 1, 0));
    }
}

TEST_F(ContainerStream, HandWrittenContainersDecode) {
    Bytes text(150000);
    for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t("hand written "[i % 13]);
    const Bytes noise = RandomBytes(70000, 8);
    struct Case {
        const char* what;
        Bytes container;
        Bytes image;
    } cases[] = {
        {"NCMQ", HandPlainContainer(text), text},
        {"ZCMQ deflated", HandChunkedFromPayload("ZCMQ", kW, text), DecodedImage(text, kContainerForms[1], kW)},
        {"ZCMQ raw", HandChunkedFromPayload("ZCMQ", kW, noise, true), DecodedImage(noise, kContainerForms[1], kW)},
        {"ECMQ", HandChunkedFromPayload("ECMQ", kW, text), DecodedImage(text, kContainerForms[2], kW)},
        {"ECMQ raw", HandChunkedFromPayload("ECMQ", kW, noise, true), DecodedImage(noise, kContainerForms[2], kW)},
        {"ZCMQ W 4096", HandChunkedFromPayload("ZCMQ", 4096, text), DecodedImage(text, kContainerForms[1], 4096)},
        {"ECMQ W 1001", HandChunkedFromPayload("ECMQ", 1001, noise), DecodedImage(noise, kContainerForms[2], 1001)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ptr<DataStream> stream = OpenBytes(c.container);
        ASSERT_TRUE(stream);
        EXPECT_EQ(SizeOf(*stream), c.image.size());
        EXPECT_EQ(ReadRange(*stream, 0, uint32_t(c.image.size())), c.image);
        EXPECT_EQ(CheckRandomReads(*stream, c.image, 3, 30), 0);
    }
}

TEST_F(ContainerStream, ContainersOpenAtAnOffsetInTheirSource) {
    const Bytes payload = RandomBytes(100000, 9);
    for (const ContainerForm& form : kContainerForms) {
        Bytes file = RandomBytes(333, 10);
        const Bytes container = Write(payload, form);
        file.insert(file.end(), container.begin(), container.end());
        file.resize(file.size() + 50, 0xCC);
        Ptr<DataStream> stream = OpenBytes(file, nullptr, 333);
        ASSERT_TRUE(stream) << form.mName;
        const Bytes image = DecodedImage(payload, form, kW);
        EXPECT_EQ(SizeOf(*stream), image.size()) << form.mName;
        EXPECT_EQ(ReadRange(*stream, 0, uint32_t(image.size()) + 100), image) << form.mName;
    }
}

TEST_F(ContainerStream, ReadingTheSameBytesTwiceDecodesTheChunkOnce) {
    ContainerChunkCache::DestroyForThread();
    const Bytes payload = RandomBytes(3 * kW, 11);
    for (const ContainerForm& form : {kContainerForms[1], kContainerForms[2]}) {
        Ptr<DataStream> source = TestStream::Make(Write(payload, form));
        Ptr<DataStream> stream;
        DataStream_Container::Open(stream, source, 0);
        ASSERT_TRUE(stream);
        TestStream& counted = TestStream::Of(source);
        const int before = counted.mReads;
        const Bytes first = ReadRange(*stream, kW + 3000, 100);
        EXPECT_EQ(counted.mReads, before + 1) << form.mName;
        const Bytes second = ReadRange(*stream, kW + 3000, 100);
        EXPECT_EQ(counted.mReads, before + 1) << form.mName << ": the second read comes from the cache";
        EXPECT_EQ(first, Bytes(payload.begin() + kW + 3000, payload.begin() + kW + 3100));
        EXPECT_EQ(second, first);
        // A sub-stream shares the cached chunk.
        Ptr<DataStream> window;
        stream->MakeSubStream(window, kW, 0);
        EXPECT_EQ(ReadRange(*window, 3050, 10), Bytes(payload.begin() + kW + 3050, payload.begin() + kW + 3060));
        EXPECT_EQ(counted.mReads, before + 1);
    }
    EXPECT_EQ(ContainerChunkCache::GetLiveCount(), 1) << "this thread made its cache on first use";
}

TEST_F(ContainerStream, WholeChunksAreNotCachedAndStreamsReleaseTheirChunks) {
    const Bytes payload = RandomBytes(4 * kW, 12);
    Ptr<DataStream> source = TestStream::Make(Write(payload, kContainerForms[1]));
    TestStream& counted = TestStream::Of(source);
    {
        Ptr<DataStream> stream;
        DataStream_Container::Open(stream, source, 0);
        ASSERT_TRUE(stream);
        const int before = counted.mReads;
        EXPECT_EQ(ReadRange(*stream, kW, kW), Bytes(payload.begin() + kW, payload.begin() + 2 * kW));
        EXPECT_EQ(ReadRange(*stream, kW, kW).size(), kW);
        EXPECT_EQ(counted.mReads, before + 2) << "whole chunks go straight to the caller";
        ReadRange(*stream, 10, 10); // chunk 0 now cached
    }
    // The last stream is gone: its chunks left the cache, so a new stream reads again.
    Ptr<DataStream> again;
    DataStream_Container::Open(again, source, 0);
    const int before = counted.mReads;
    EXPECT_EQ(ReadRange(*again, 10, 10), Bytes(payload.begin() + 10, payload.begin() + 20));
    EXPECT_EQ(counted.mReads, before + 1);
}

TEST_F(ContainerStream, PartsOfManyChunksCycleThroughTheTenEntries) {
    const Bytes payload = RandomBytes(40 * 4096, 13);
    Ptr<DataStream> stream = OpenBytes(HandChunkedFromPayload("ZCMQ", 4096, payload));
    ASSERT_TRUE(stream);
    // Parts of 40 chunks through 10 entries, twice over, then checked.
    for (int round = 0; round < 2; ++round)
        for (uint64_t c = 0; c < 40; ++c) {
            const uint64_t at = c * 4096 + 7;
            ASSERT_EQ(ReadRange(*stream, at, 100), Bytes(payload.begin() + at, payload.begin() + at + 100)) << c;
        }
}

TEST_F(ContainerStream, WindowsGetInfoAndQueries) {
    const Bytes payload = RandomBytes(3 * kW, 14);
    Ptr<DataStream> stream = OpenBytes(Write(payload, kContainerForms[1]));
    ASSERT_TRUE(stream);
    DataStreamInfo info;
    stream->GetInfo(info);
    EXPECT_EQ(info.mLane, kDataStreamLaneDerived);
    EXPECT_EQ(info.mSubLane, kDataStreamLaneMemory);

    Ptr<DataStream> window, inner, beyond;
    stream->MakeSubStream(window, 1000, 100000);
    ASSERT_TRUE(window);
    EXPECT_EQ(SizeOf(*window), 100000u);
    window->MakeSubStream(inner, 50000, 0);
    EXPECT_EQ(SizeOf(*inner), 50000u);
    EXPECT_EQ(ReadRange(*inner, 49990, 100), Bytes(payload.begin() + 100990, payload.begin() + 101000));
    window->MakeSubStream(beyond, 100000, 0);
    ASSERT_TRUE(beyond);
    EXPECT_EQ(SizeOf(*beyond), 0u) << "a range at the end is empty, not unbounded";

    EXPECT_FALSE(DataStream_Container::IsCompressed(stream)) << "random data does not shrink";
    EXPECT_FALSE(DataStream_Container::IsEnciphered(stream));
    EXPECT_EQ(DataStream_Container::EstimateStoredSize(stream, 100, 1000), 1000u);
    EXPECT_EQ(DataStream_Container::EstimateStoredSize(stream, 100, 0), 0u);
    Ptr<DataStream> plain = TestStream::Make(payload);
    EXPECT_EQ(DataStream_Container::EstimateStoredSize(plain, 5, 77), 77u);
    EXPECT_FALSE(DataStream_Container::IsCompressed(plain));

    Ptr<DataStream> zeros = OpenBytes(Write(Bytes(3 * kW, 0), kContainerForms[2]));
    EXPECT_TRUE(DataStream_Container::IsCompressed(zeros));
    EXPECT_TRUE(DataStream_Container::IsEnciphered(zeros));
    EXPECT_LT(DataStream_Container::EstimateStoredSize(zeros, 0, 3 * kW), 3000u);
}

TEST_F(ContainerStream, WritingThroughAContainerFails) {
    const Bytes payload = RandomBytes(1000, 15);
    Ptr<DataStream> stream = OpenBytes(Write(payload, kContainerForms[1]));
    Bytes data(10, 1);
    DataStreamIORequest request;
    request.mpBuffer = data.data();
    request.mSize = 10;
    request.mBytesDone = 99;
    EXPECT_FALSE(stream->Write(request));
    EXPECT_EQ(request.mBytesDone, 0u);
    EXPECT_EQ(ReadRange(*stream, 0, 1000), payload);
}

TEST_F(ContainerStream, ChunkCountLimit) {
    for (uint32_t n : {0xFFFFFu, 0x100000u}) {
        Bytes container;
        PutText(container, "ZCMQ");
        PutLE32(container, 16);
        PutLE32(container, n);
        // Every chunk one zero byte: a valid table whose chunks fail to decode.
        for (uint64_t i = 0; i <= n; ++i) PutLE64(container, 8 * uint64_t(n) + 20 + i);
        container.resize(container.size() + n, 0);
        uint64_t storedSize = 0;
        Ptr<DataStream> stream = OpenBytes(container, &storedSize);
        if (n == 0xFFFFF) {
            ASSERT_TRUE(stream);
            EXPECT_EQ(SizeOf(*stream), 16ull * n);
            bool ok = true;
            ReadRange(*stream, 0, 16, &ok);
            EXPECT_FALSE(ok) << "an empty chunk does not inflate to W bytes";
        } else {
            EXPECT_FALSE(stream);
        }
    }
}

TEST(ContainerStreamNoKey, EncipheredDataIsUnreadableWithoutAKey) {
    SetTestCipherKey();
    const Bytes payload = RandomBytes(100000, 16);
    const Bytes container = HandChunkedFromPayload("ECMQ", kW, payload);
    Blowfish::ClearKey();
    Ptr<DataStream> stream = OpenBytes(container);
    ASSERT_TRUE(stream);
    bool ok = true;
    ReadRange(*stream, 0, 100, &ok);
    EXPECT_FALSE(ok);
    ReadRange(*stream, 0, kW, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(DataStream_Container::WriteContainer(TestStream::Make(), TestStream::Make(payload), 0, kW, true, true), 0u)
        << "nothing is enciphered without a key";
}
