// Dialog resources ("dlg") in their stored form: a resource that reads writes a form that
// reads back to the same elements and the same bytes; a damaged one is refused whole.
#include <algorithm>
#include <string>
#include <vector>

#include "dialog/DialogResource.h"
#include "dialog/support/DialogResourceFixture.h"
#include "fuzz/FuzzHarness.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"

namespace {

bool DialogResourceFuzzRead(const std::vector<uint8_t>& bytes, DialogResource& r) {
    MetaStream s;
    if (!s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0)) return false;
    return Meta::PerformOperation(&r, GetMetaClassDescription<DialogResource>(), nullptr, MetaOperation_Serialize, &s) ==
           eMetaOp_Succeed;
}

std::vector<uint8_t> DialogResourceFuzzBytes(DialogResource& r) {
    MetaStream s;
    Ptr<DataStream> out = EmptyStream();
    if (!s.Open(out, MetaStreamInterface::eMode_Write, 0)) return {};
    if (Meta::PerformOperation(&r, GetMetaClassDescription<DialogResource>(), nullptr, MetaOperation_Serialize, &s) !=
        eMetaOp_Succeed)
        return {};
    if (!s.Close()) return {};
    return BytesOf(out);
}

// The stored form of a resource with one change made to it before writing.
template <class Change> std::vector<uint8_t> DialogResourceFuzzSeed(Change change) {
    DialogResource r;
    DialogResTestFill(r);
    change(r);
    return DialogResourceFuzzBytes(r);
}

} // namespace

GE_FUZZ_BUDGET(DialogResource, fuzz::kBudgetPerDecodedByte);

GE_FUZZ_HARNESS(DialogResource, 1 << 20, fuzz::kRoundTripPerByte) {
    DialogResource first;
    if (!DialogResourceFuzzRead(std::vector<uint8_t>(data, data + size), first)) return;
    const std::vector<uint8_t> written = DialogResourceFuzzBytes(first);
    FUZZ_CHECK(!written.empty());
    DialogResource second;
    FUZZ_CHECK(DialogResourceFuzzRead(written, second));
    FUZZ_CHECK(second.mResItems.size() == first.mResItems.size());
    FUZZ_CHECK(second.mResLines.size() == first.mResLines.size());
    FUZZ_CHECK(DialogResourceFuzzBytes(second) == written);
}

GE_FUZZ_SEEDS(DialogResource) {
    fuzz::EnsureEngine();
    DialogResource empty;
    std::vector<uint8_t> emptyBytes = DialogResourceFuzzBytes(empty);
    // The main section ends in the six counts: claim four billion texts, then -1 dialogs.
    std::vector<uint8_t> huge = emptyBytes;
    if (huge.size() >= 4) std::fill(huge.end() - 4, huge.end(), uint8_t(0xFF));
    std::vector<uint8_t> negative = emptyBytes;
    if (negative.size() >= 24) std::fill(negative.end() - 24, negative.end() - 20, uint8_t(0xFF));
    // Texts 1 and 2 without rules, then both stored under id 1: the text ids are the last
    // pair 1, 2 of the file.
    std::vector<uint8_t> repeated = DialogResourceFuzzSeed([](DialogResource& r) {
        r.mResTexts[1]->ClearRule();
        DialogResTestAdd(r, r.mResTexts, 2, 601)->mName = "again";
        DialogResTestIDs(r.mTexts, {1, 2, 9});
    });
    const uint8_t pair[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    auto at = std::find_end(repeated.begin(), repeated.end(), pair, pair + 8);
    if (at != repeated.end()) at[4] = 1;
    return {emptyBytes,
            DialogResourceFuzzSeed([](DialogResource&) {}),
            huge,
            negative,
            // Text 2 stored under the id of text 1 is made by the reader; here a second
            // dialog lists the first's branch and an id repeats in the top-level list.
            DialogResourceFuzzSeed([](DialogResource& r) {
                DialogResTestIDs(DialogResTestAdd(r, r.mResDialogs, 2, 101)->mBranches, {1});
                DialogResTestIDs(r.mDialogs, {1, 2, 1});
            }),
            repeated,
            // An honest compressed resource: one long text name, a small file.
            fuzz::CompressedMainSection(DialogResourceFuzzSeed(
                [](DialogResource& r) { r.mResTexts[1]->mName = String(std::string(256 << 10, 't')); }))};
}
