// Phoneme tables ("ptable") in their stored form: a table that reads holds exactly what was
// stored, and writes a form that reads back to an equal table writing the same bytes.
#include <vector>

#include "chore/ChoreMetaClasses.h"
#include "chore/PhonemeTable.h"
#include "chore/support/PhonemeTableBytes.h"
#include "fuzz/FuzzHarness.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"

namespace {

bool PhonemeTableFuzzRead(const std::vector<uint8_t>& bytes, PhonemeTable& table) {
    MetaStream s;
    if (!s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0)) return false;
    return Meta::PerformOperation(&table, GetMetaClassDescription<PhonemeTable>(), nullptr, MetaOperation_Serialize,
                                  &s) == eMetaOp_Succeed;
}

bool PhonemeTableFuzzEqual(PhonemeTable& a, PhonemeTable& b) {
    MetaEquivalenceArgs args;
    args.mpOther = &b;
    Meta::PerformOperation(&a, GetMetaClassDescription<PhonemeTable>(), nullptr, MetaOperation_Equivalence, &args);
    return args.mbEqual;
}

} // namespace

GE_FUZZ_BUDGET(PhonemeTable, fuzz::kBudgetPerDecodedByte);

GE_FUZZ_HARNESS(PhonemeTable, 4 << 20, fuzz::kRoundTripPerByte) {
    RegisterChoreMetaClasses();
    PhonemeTable first;
    if (!PhonemeTableFuzzRead(std::vector<uint8_t>(data, data + size), first)) return;
    const std::vector<uint8_t> written = choretest::PhonemeTableBytes(first);
    FUZZ_CHECK(!written.empty());
    PhonemeTable second;
    FUZZ_CHECK(PhonemeTableFuzzRead(written, second));
    FUZZ_CHECK(second.mAnimations.size() == first.mAnimations.size());
    FUZZ_CHECK(second.mName == first.mName);
    // A float NaN is not equal to itself: such tables are held to their bytes alone.
    FUZZ_CHECK(PhonemeTableFuzzEqual(second, first) || !PhonemeTableFuzzEqual(first, first));
    FUZZ_CHECK(choretest::PhonemeTableBytes(second) == written);
}

GE_FUZZ_SEEDS(PhonemeTable) {
    fuzz::EnsureEngine();
    RegisterChoreMetaClasses();
    PhonemeTable fresh;
    PhonemeTable withChore;
    withChore.mName = "seed.ptable";
    withChore.mContributionScaler = 0.5f;
    withChore.SetPhonemeChore(Symbol("AA"), Handle<Chore>(ResourceAddress("aa.chore")));
    withChore.SetPhonemeAnimation(Symbol("Neutral"), Handle<Animation>(ResourceAddress("neutral.anm")));
    withChore.mAnimations[Symbol("EE")].mTimeScalar = 2.0f;
    return {
        choretest::PhonemeTableBytes(fresh),
        choretest::PhonemeTableBytes(withChore),
        choretest::PhonemeTableHugeCountBytes(),
    };
}
