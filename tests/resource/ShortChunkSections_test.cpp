// Small files whose compressed payload is stored as chunks too short to inflate to their
// window: each chunk would claim 64 KB of payload from 9 bytes of input, and readers that
// size by the bytes left would reserve what the input can never give.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "meta/BinaryBuffer.h"
#include "meta/DCArray.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/StreamBytes.h"
#include "resource/PropertySet.h"
#include "resource/QMArchive2.h"
#include "resource/ResourceBundle.h"
#include "resource/ResourceMetaOperations.h"
#include "resource/support/ContainerBytes.h"
#include "resource/support/ShortChunkBytes.h"
#include "support/HeapGauge.h"

namespace {

constexpr int64_t kShortChunkHeapBound = 16 << 20;

bool ShortChunkReads(MetaClassDescription* desc, const Bytes& stored) {
    int code = 0;
    uint64_t consumed = 0;
    void* object = ReadObjectFromStream(desc, StreamOf(stored), &code, &consumed);
    if (object) desc->DeleteObject(object);
    return object && code == eMetaOp_Succeed;
}

// Reads a T from the main section of stored.
template <class T> bool ShortChunkReadsValue(const Bytes& stored) {
    MetaStream s;
    T value{};
    return s.Open(StreamOf(stored), MetaStream::eMode_Read, 0) &&
           Meta::PerformOperation(&value, GetMetaClassDescription<T>(), nullptr, MetaOperation_Serialize, &s) ==
               eMetaOp_Succeed;
}

// A stored form without version records whose main section starts with the u32 claim.
Bytes ShortChunkClaimingWord(uint64_t claim, const ShortChunkShape& shape) {
    ByteBuilder head;
    head.U32(uint32_t(claim));
    return ShortChunkStoredForm(Bytes(4, 0), HandShortChunkContainer(head.Get(), shape));
}

} // namespace

TEST(ShortChunkSections, FilesClaimingMoreThanTheirChunksCanGiveCostLittle) {
    MetaClassDescription* setDesc = GetMetaClassDescription<PropertySet>();
    MetaClassDescription* bundleDesc = GetMetaClassDescription<ResourceBundle>();
    const auto prefs = [](void* object, const String& text) {
        static_cast<PropertySet*>(object)->SetKeyValue(Symbol("name"), text, true);
    };
    ByteBuilder bundleRecords;
    bundleRecords.U32(1).Sym("ResourceBundle").U32(bundleDesc->GetSerializedVersionInfo()->mVersionCrc);
    ByteBuilder archiveHead;
    archiveHead.Chars("2AMQ").U32(1).U32(QMArchive2::kMaxNameTableSize).U32(1);

    // One-byte chunks are refused at open; chunks long enough to pass open fail as they are
    // read, and every reader grows only by what has arrived.
    for (const ShortChunkShape& shape : {kShortChunksOfOneByte, kShortChunksUndecodable}) {
        SCOPED_TRACE(testing::Message() << "chunks of " << shape.mLength << " bytes");
        ByteBuilder bundleHead;
        bundleHead.U32(1).U32(uint32_t(shape.Claim() / 40)); // version, a table as large as the claim
        ByteBuilder bareString;
        bareString.U32(uint32_t(shape.Claim() - 64));
        const Bytes prefsBytes = ShortChunkClaimingString(setDesc, prefs, shape);
        const Bytes bundleBytes = ShortChunkStoredForm(bundleRecords.Get(), HandShortChunkContainer(bundleHead.Get(), shape));
        const Bytes archiveBytes = HandShortChunkContainer(archiveHead.Get(), shape);
        const Bytes stringBytes = ShortChunkStoredForm(Bytes(4, 0), HandShortChunkContainer(bareString.Get(), shape));
        const Bytes bufferBytes = ShortChunkClaimingWord(shape.Claim() - 64, shape);
        const Bytes floatsBytes = ShortChunkClaimingWord((shape.Claim() - 64) / 4, shape);
        const Bytes symbolsBytes = ShortChunkClaimingWord((shape.Claim() - 64) / 8, shape);
        ASSERT_FALSE(prefsBytes.empty());
        EXPECT_LT(prefsBytes.size(), 64u << 10);
        struct Row {
            const char* mWhat;
            std::function<bool()> mRead;
            // An archive reads its entries and names as far as the payload gives them and
            // may open; the others need bytes the damaged chunks never give.
            bool mOpensWhenDecodable = false;
        };
        const Row rows[] = {
            {"a String in a bare section",
             [&] {
                 MetaStream s;
                 String text;
                 return s.Open(StreamOf(stringBytes), MetaStream::eMode_Read, 0) && s.SerializeString(&text);
             }},
            {"prefs.prop holding one String", [&] { return ShortChunkReads(setDesc, prefsBytes); }},
            {"a bundle table", [&] { return ShortChunkReads(bundleDesc, bundleBytes); }},
            {"a BinaryBuffer", [&] { return ShortChunkReadsValue<BinaryBuffer>(bufferBytes); }},
            {"an array of floats", [&] { return ShortChunkReadsValue<DCArray<float>>(floatsBytes); }},
            {"an array of Symbols", [&] { return ShortChunkReadsValue<DCArray<Symbol>>(symbolsBytes); }},
            {"a QMA2 archive", [&] { return QMArchive2::Open(StreamOf(archiveBytes)) != nullptr; }, true},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.mWhat);
            const test::HeapPeak peak;
            const bool read = row.mRead();
            if (shape.mLength == 1 || !row.mOpensWhenDecodable) {
                EXPECT_FALSE(read);
            }
            if (test::HeapGauge::kGauged) {
                EXPECT_LE(peak.Growth(), kShortChunkHeapBound);
            }
        }
    }
}
