#include <gtest/gtest.h>

#include <random>

#include "stream/DataStream_Container.h"
#include "core/LittleEndian.h"
#include "resource/QMArchive2.h"
#include "resource/support/ArchiveBytes.h"
#include "resource/support/ContainerBytes.h"
#include "resource/support/ContainerTestUtil.h"
#include "resource/support/TestKey.h"
#include "resource/support/TestStream.h"

namespace {

constexpr uint32_t kW = 4096;

Ptr<DataStream> OpenBytes(const Bytes& bytes) {
    Ptr<DataStream> out;
    DataStream_Container::Open(out, TestStream::Make(bytes), 0);
    return out;
}

// A valid three-chunk container (deflated, raw, deflated) to damage.
Bytes GoodContainer() {
    Bytes payload(3 * kW, 'a');
    const Bytes noise = RandomBytes(kW, 21);
    std::copy(noise.begin(), noise.end(), payload.begin() + kW);
    return HandChunkedContainer("ZCMQ", kW,
                                {HandStoredChunk(payload.data(), kW, kW, false),
                                 HandStoredChunk(payload.data() + kW, kW, kW, false),
                                 HandStoredChunk(payload.data() + 2 * kW, kW, kW, false)});
}

void SetOffset(Bytes& c, int i, uint64_t v) { WriteLE64(&c[12 + 8 * i], v); }
uint64_t GetOffset(const Bytes& c, int i) { return ReadLE64(&c[12 + 8 * i]); }

// Opens and reads everything; never more than asked, whatever the bytes.
void ReadEverything(const Ptr<DataStream>& stream) {
    const uint64_t size = SizeOf(*stream);
    Bytes buffer(70000);
    for (uint64_t at = 0; at < size && at < (4u << 20); at += 50000) {
        DataStreamIORequest request;
        request.mpBuffer = buffer.data();
        request.mSize = 50000;
        request.mOffset = at;
        stream->Read(request);
        ASSERT_LE(request.mBytesDone, 50000u);
    }
}

} // namespace

TEST(ContainerMalformed, DamagedHeadersAndTablesAreRefusedAtOpen) {
    const Bytes good = GoodContainer();
    ASSERT_TRUE(OpenBytes(good));
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
    } cases[] = {
        {"bad tag", [](Bytes& c) { c[0] = 'X'; }},
        {"tag in file order", [](Bytes& c) { std::copy_n("QMCZ", 4, c.begin()); }},
        {"W = 0", [](Bytes& c) { WriteLE32(&c[4], 0); }},
        {"W = 65,537", [](Bytes& c) { WriteLE32(&c[4], 65537); }},
        {"W = 0xFFFFF", [](Bytes& c) { WriteLE32(&c[4], 0xFFFFF); }},
        {"n = 0x100000", [](Bytes& c) { WriteLE32(&c[8], 0x100000); }},
        {"n too large for the bytes", [](Bytes& c) { WriteLE32(&c[8], 50000); }},
        {"first offset wrong", [](Bytes& c) { SetOffset(c, 0, GetOffset(c, 0) + 1); }},
        {"decreasing offsets", [](Bytes& c) { SetOffset(c, 2, GetOffset(c, 1) - 1); }},
        {"chunk longer than W", [](Bytes& c) { SetOffset(c, 1, GetOffset(c, 0) + kW + 1); }},
        {"last offset past the source", [](Bytes& c) { SetOffset(c, 3, c.size() + 1); }},
        {"truncated table", [](Bytes& c) { c.resize(12 + 8 * 2); }},
        {"truncated header", [](Bytes& c) { c.resize(10); }},
        {"tag only", [](Bytes& c) { c.resize(4); }},
        {"nothing", [](Bytes& c) { c.clear(); }},
        {"plain form without its size", [](Bytes& c) { c = {'N', 'C', 'M', 'Q', 1, 0, 0}; }},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        c.damage(bytes);
        EXPECT_FALSE(OpenBytes(bytes)) << c.what;
    }
}

TEST(ContainerMalformed, DamagedChunksGiveAFalseRead) {
    const Bytes good = GoodContainer();
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
    } cases[] = {
        {"deflate data flipped", [](Bytes& c) { c[GetOffset(c, 0)] ^= 0x06; }},
        {"inflates short", [](Bytes& c) { WriteLE32(&c[4], kW + 8); }},
        {"inflates long", [](Bytes& c) {
             const Bytes a(kW, 'a');
             c = HandChunkedContainer("ZCMQ", kW - 8, {HandStoredChunk(a.data(), kW, kW, false)});
         }},
        {"deflate stream cut", [](Bytes& c) {
             const Bytes a(kW, 'a');
             Bytes stored = HandStoredChunk(a.data(), kW, kW, false);
             stored.pop_back();
             c = HandChunkedContainer("ZCMQ", kW, {stored});
         }},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        c.damage(bytes);
        Ptr<DataStream> stream = OpenBytes(bytes);
        ASSERT_TRUE(stream) << c.what;
        bool ok = true;
        ReadRange(*stream, 10, 20, &ok);
        EXPECT_FALSE(ok) << c.what << ": part of a chunk";
        Bytes whole = ReadRange(*stream, 0, uint32_t(SizeOf(*stream)), &ok);
        EXPECT_FALSE(ok) << c.what << ": whole chunks";
        EXPECT_EQ(whole.size(), SizeOf(*stream)) << "the whole request is counted";
    }
}

TEST(ContainerMalformed, AFailedChunkIsNotCached) {
    const Bytes good = GoodContainer();
    Ptr<DataStream> source = TestStream::Make(good);
    Ptr<DataStream> stream;
    DataStream_Container::Open(stream, source, 0);
    ASSERT_TRUE(stream);
    TestStream::Of(source).mFailReadsFrom = GetOffset(good, 2);
    bool ok = true;
    ReadRange(*stream, 2 * kW + 5, 10, &ok);
    EXPECT_FALSE(ok);
    TestStream::Of(source).mFailReadsFrom = UINT64_MAX;
    EXPECT_EQ(ReadRange(*stream, 2 * kW + 5, 10, &ok), Bytes(10, 'a'));
    EXPECT_TRUE(ok);
}

TEST(ContainerMalformed, SeededMutationsOfContainersAndArchivesRunClean) {
    SetTestCipherKey();
    std::vector<Bytes> seeds;
    seeds.push_back(GoodContainer());
    seeds.push_back(HandChunkedFromPayload("ECMQ", 1024, RandomBytes(3000, 22)));
    seeds.push_back(HandPlainContainer(RandomBytes(500, 23)));
    const std::vector<ArchiveFileSpec> files = {
        {"a.prop", Bytes(300, 'p')}, {"B.PROP", Bytes(40, 'q')}, {"c.lua", {}}, {"d.d3dmesh", RandomBytes(700, 24)}};
    seeds.push_back(HandPlainContainer(BuildArchivePayload(files)));
    ArchiveLayout old;
    old.mOldLayout = true;
    old.mShuffleSeed = 5;
    seeds.push_back(HandChunkedFromPayload("ZCMQ", 512, BuildArchivePayload(files, old)));

    std::mt19937 gen(20261214);
    for (int round = 0; round < 10000; ++round) {
        Bytes bytes = seeds[size_t(round) % seeds.size()];
        const int edits = 1 + int(gen() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = gen() % bytes.size();
            switch (gen() % 4) {
            case 0: bytes[at] ^= uint8_t(1u << (gen() % 8)); break;
            case 1: bytes[at] = uint8_t(gen()); break;
            case 2: bytes.resize(at + 1); break;
            case 3: // a length or offset field set to an edge value
                if (at + 4 <= bytes.size()) {
                    const uint32_t edges[] = {0, 1, 0xFFFF, 0x10000, 0xFFFFF, 0x100000, 0x7FFFFFFF, 0xFFFFFFFF};
                    WriteLE32(&bytes[at], edges[gen() % 8]);
                }
                break;
            }
        }
        Ptr<DataStream> file = TestStream::Make(bytes);
        Ptr<DataStream> stream;
        DataStream_Container::Open(stream, file, 0);
        if (stream) ReadEverything(stream);
        if (std::unique_ptr<QMArchive2> archive = QMArchive2::Open(file)) {
            Set<Symbol> names;
            Set<String> texts;
            archive->GetResourceNames(&names, &texts, nullptr);
            for (const QMArchive2::ResourceEntry& entry : archive->GetEntries()) {
                archive->GetResourceName(Symbol(entry.mNameCRC));
                if (Ptr<DataStream> r = archive->OpenResource(Symbol(entry.mNameCRC))) ReadEverything(r);
            }
        }
    }
    Blowfish::ClearKey();
}
