// Small files whose compressed payload is stored as chunks too short to inflate to their
// window: each chunk would claim 64 KB of payload from 9 bytes of input, and readers that
// size by the bytes left would reserve what the input can never give.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/StreamBytes.h"
#include "resource/PropertySet.h"
#include "resource/QMArchive2.h"
#include "resource/ResourceBundle.h"
#include "resource/ResourceMetaOperations.h"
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

} // namespace

TEST(ShortChunkSections, FilesClaimingMoreThanTheirChunksCanInflateAreRefusedWithoutLargeAllocations) {
    MetaClassDescription* setDesc = GetMetaClassDescription<PropertySet>();
    MetaClassDescription* bundleDesc = GetMetaClassDescription<ResourceBundle>();
    const auto prefs = [](void* object, const String& text) {
        static_cast<PropertySet*>(object)->SetKeyValue(Symbol("name"), text, true);
    };
    ByteBuilder bundleRecords;
    bundleRecords.U32(1).Sym("ResourceBundle").U32(bundleDesc->GetSerializedVersionInfo()->mVersionCrc);
    ByteBuilder bundleHead;
    bundleHead.U32(1).U32(uint32_t(kShortChunkClaim / 40)); // version, a table as large as the claim
    ByteBuilder archiveHead;
    archiveHead.Chars("2AMQ").U32(1).U32(QMArchive2::kMaxNameTableSize).U32(1);
    ByteBuilder bareString;
    bareString.U32(uint32_t(kShortChunkClaim - 64));

    struct Row {
        const char* mWhat;
        std::function<bool()> mRead;
    };
    const Bytes prefsBytes = ShortChunkClaimingString(setDesc, prefs);
    const Bytes bundleBytes = ShortChunkStoredForm(bundleRecords.Get(), HandShortChunkContainer(bundleHead.Get(), kShortChunkCount));
    const Bytes archiveBytes = HandShortChunkContainer(archiveHead.Get(), kShortChunkCount);
    const Bytes stringBytes = ShortChunkStoredForm(Bytes(4, 0), HandShortChunkContainer(bareString.Get(), kShortChunkCount));
    ASSERT_FALSE(prefsBytes.empty());
    const Row rows[] = {
        {"a String in a bare section",
         [&] {
             MetaStream s;
             String text;
             return s.Open(StreamOf(stringBytes), MetaStream::eMode_Read, 0) && s.SerializeString(&text);
         }},
        {"prefs.prop holding one String", [&] { return ShortChunkReads(setDesc, prefsBytes); }},
        {"a bundle table", [&] { return ShortChunkReads(bundleDesc, bundleBytes); }},
        {"a QMA2 archive", [&] { return QMArchive2::Open(StreamOf(archiveBytes)) != nullptr; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mWhat);
        const test::HeapPeak peak;
        EXPECT_FALSE(row.mRead());
        if (test::HeapGauge::kGauged) {
            EXPECT_LE(peak.Growth(), kShortChunkHeapBound);
        }
    }
    EXPECT_LT(prefsBytes.size(), 64u << 10);
}
