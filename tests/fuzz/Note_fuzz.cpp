// Notes ("note") in their stored form: a note that reads writes a form that reads back to
// the same entries and the same bytes.
#include <string>
#include <vector>

#include "dialog/Note.h"
#include "fuzz/FuzzHarness.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"

namespace {

bool NoteFuzzRead(const std::vector<uint8_t>& bytes, Note& note) {
    MetaStream s;
    if (!s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0)) return false;
    return Meta::PerformOperation(&note, GetMetaClassDescription<Note>(), nullptr, MetaOperation_Serialize, &s) ==
           eMetaOp_Succeed;
}

std::vector<uint8_t> NoteFuzzBytes(Note& note) {
    MetaStream s;
    Ptr<DataStream> out = EmptyStream();
    if (!s.Open(out, MetaStreamInterface::eMode_Write, 0)) return {};
    if (Meta::PerformOperation(&note, GetMetaClassDescription<Note>(), nullptr, MetaOperation_Serialize, &s) !=
        eMetaOp_Succeed)
        return {};
    if (!s.Close()) return {};
    return BytesOf(out);
}

} // namespace

GE_FUZZ_BUDGET(Note, fuzz::kBudgetPerDecodedByte);

GE_FUZZ_HARNESS(Note, 1 << 20, fuzz::kRoundTripPerByte) {
    Note first;
    if (!NoteFuzzRead(std::vector<uint8_t>(data, data + size), first)) return;
    const std::vector<uint8_t> written = NoteFuzzBytes(first);
    FUZZ_CHECK(!written.empty());
    Note second;
    FUZZ_CHECK(NoteFuzzRead(written, second));
    FUZZ_CHECK(second.mEntries.GetSize() == first.mEntries.GetSize());
    FUZZ_CHECK(second.mName == first.mName);
    FUZZ_CHECK(NoteFuzzBytes(second) == written);
}

GE_FUZZ_SEEDS(Note) {
    fuzz::EnsureEngine();
    Note empty;
    Note full;
    full.mName = "seed note";
    full.miUniqueID = 3;
    for (const char* text : {"first", "second", "third"}) {
        Note::Entry* e = full.AddEntry();
        e->mAuthor = "Writer";
        e->mCategory = "Voice";
        e->mText = text;
    }
    // The main section comes last: its final word is the entry count; claim four billion.
    std::vector<uint8_t> huge = NoteFuzzBytes(empty);
    if (huge.size() >= 4) std::fill(huge.end() - 4, huge.end(), uint8_t(0xFF));
    // An honest compressed note: one long text, a small file.
    Note longText;
    longText.AddEntry()->mText = String(std::string(256 << 10, 'a'));
    const std::vector<uint8_t> compressed = fuzz::CompressedMainSection(NoteFuzzBytes(longText));
    return {NoteFuzzBytes(empty), NoteFuzzBytes(full), huge, compressed};
}
