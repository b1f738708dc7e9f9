// The six installers of the intrinsic types' generic bodies: each covers exactly its list,
// and a type that already has a body for the id keeps it.
#include "meta/IntrinsicTypes.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "meta/DebugString.h"
#include "meta/MetaClass.h"

namespace {

struct IntrinsicInstallerCase {
    const char* name;
    void (*install)();
    int id;
    std::vector<MetaClassGetter> types;
};

template <class T> MetaClassGetter G() { return &GetMetaClassDescription<T>; }

std::vector<IntrinsicInstallerCase> IntrinsicInstallerCases() {
    return {
        {"serialise", &InstallIntrinsicSerializeOperations, MetaOperation_Serialize,
         {G<float>(), G<double>(), G<bool>(), G<int32_t>(), G<uint32_t>(), G<char>(), G<short>(), G<MetaLong>(),
          G<unsigned char>(), G<unsigned short>(), G<MetaULong>(), G<String>(), G<int64_t>(), G<uint64_t>()}},
        {"to text", &InstallToStringOperations, MetaOperation_ToString,
         {G<String>(), G<DebugString>(), G<bool>(), G<int32_t>(), G<float>(), G<double>(), G<MetaULong>(),
          G<uint32_t>(), G<MetaLong>(), G<unsigned char>(), G<char>(), G<unsigned short>(), G<uint64_t>()}},
        {"from text", &InstallFromStringOperations, MetaOperation_FromString,
         {G<String>(), G<DebugString>(), G<bool>(), G<char>(), G<unsigned char>(), G<int32_t>(), G<uint32_t>(),
          G<float>(), G<double>(), G<MetaLong>(), G<MetaULong>(), G<uint64_t>()}},
        {"CRC", &InstallIntrinsicCrcOperations, MetaOperation_ObjectCrc,
         {G<bool>(), G<char>(), G<unsigned char>(), G<short>(), G<unsigned short>(), G<int32_t>(), G<MetaLong>(),
          G<MetaULong>(), G<uint64_t>(), G<float>(), G<double>(), G<String>()}},
        {"equivalence", &InstallEquivalenceOperations, MetaOperation_Equivalence,
         {G<bool>(), G<char>(), G<unsigned char>(), G<short>(), G<unsigned short>(), G<int32_t>(), G<MetaLong>(),
          G<MetaULong>(), G<float>(), G<double>(), G<String>()}},
        {"convert", &InstallConvertFromOperations, MetaOperation_ConvertFrom,
         {G<MetaULong>(), G<int32_t>(), G<String>()}},
    };
}

size_t IntrinsicInstallersOperationCount(MetaClassDescription* d) {
    size_t n = 0;
    for (MetaOperationDescription* op = d->mpFirstOperation; op; op = op->mpNext) ++n;
    return n;
}

TEST(IntrinsicInstallers, EachPutsItsBodyBackOnEveryListedTypeOnce) {
    for (const IntrinsicInstallerCase& c : IntrinsicInstallerCases()) {
        SCOPED_TRACE(c.name);
        std::vector<MetaOperationFn> bodies;
        std::vector<size_t> counts;
        for (MetaClassGetter g : c.types) {
            // Take the builder's body off (a hit moves to the head), so only the installer can restore it.
            MetaClassDescription* d = g();
            bodies.push_back(d->FindOperation(c.id));
            ASSERT_NE(bodies.back(), nullptr) << d->GetTypeName().c_str();
            MetaOperationDescription* head = d->mpFirstOperation;
            d->mpFirstOperation = head->mpNext;
            delete head;
            counts.push_back(IntrinsicInstallersOperationCount(d));
        }
        c.install();
        c.install();
        for (size_t i = 0; i < c.types.size(); ++i) {
            MetaClassDescription* d = c.types[i]();
            SCOPED_TRACE(d->GetTypeName().c_str());
            EXPECT_EQ(d->FindOperation(c.id), bodies[i]);
            EXPECT_EQ(IntrinsicInstallersOperationCount(d), counts[i] + 1);
        }
    }
}

TEST(IntrinsicInstallers, ABodyInstalledFirstIsNotReplaced) {
    // A wiped registry rebuilt with a foreign body on int's to-text id: the installer leaves it.
    MetaClassDescription* d = GetMetaClassDescription<int32_t>();
    MetaOperationFn foreign = +[](void*, MetaClassDescription*, MetaMemberDescription*, void*) { return 7; };
    MetaOperationFn own = d->FindOperation(MetaOperation_ToString);
    ASSERT_NE(own, nullptr);
    MetaOperationDescription* rec = d->mpFirstOperation;
    for (; rec && rec->mId != MetaOperation_ToString; rec = rec->mpNext) {}
    ASSERT_NE(rec, nullptr);
    rec->mpOpFn = foreign;
    InstallToStringOperations();
    EXPECT_EQ(d->FindOperation(MetaOperation_ToString), foreign);
    rec->mpOpFn = own;
}

} // namespace
