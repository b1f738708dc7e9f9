// Any creatable type of the start-up registration, read from its binary meta stream form:
// the first byte picks the type, the rest is its stored form. What reads writes a form that
// reads back into a new object writing the same bytes.
#include <vector>

#include "app/TypeRegistration.h"
#include "fuzz/FuzzHarness.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"

namespace {

// The rows with a built type that can be made through its description.
const std::vector<MetaClassDescription*>& RegisteredTypeFuzzTypes() {
    static const std::vector<MetaClassDescription*> types = [] {
        RegisterMetaClassDescriptions();
        std::vector<MetaClassDescription*> out;
        for (const TypeRegistrationRow& row : GetTypeRegistrationRows())
            if (row.mGetter && row.mGetter()->mLifecycle.mpNew) out.push_back(row.mGetter());
        return out;
    }();
    return types;
}

struct RegisteredTypeFuzzObject {
    MetaClassDescription* d;
    void* obj;
    explicit RegisteredTypeFuzzObject(MetaClassDescription* desc) : d(desc), obj(desc->NewObject()) {}
    ~RegisteredTypeFuzzObject() { d->DeleteObject(obj); }
};

bool RegisteredTypeFuzzRead(MetaClassDescription* d, void* obj, const std::vector<uint8_t>& bytes) {
    MetaStream s;
    if (!s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0)) return false;
    return Meta::PerformOperation(obj, d, nullptr, MetaOperation_Serialize, &s) == eMetaOp_Succeed;
}

std::vector<uint8_t> RegisteredTypeFuzzWrite(MetaClassDescription* d, void* obj) {
    MetaStream s;
    if (!s.OpenForWrite(Symbol("fuzz.registered"), false)) return {};
    if (Meta::PerformOperation(obj, d, nullptr, MetaOperation_Serialize, &s) != eMetaOp_Succeed) return {};
    return BytesOf(s.CloseToStream());
}

} // namespace

GE_FUZZ_BUDGET(RegisteredType, fuzz::kBudgetPerDecodedByte);

GE_FUZZ_HARNESS(RegisteredType, 8 << 20, fuzz::kRoundTripPerByte) {
    const std::vector<MetaClassDescription*>& types = RegisteredTypeFuzzTypes();
    if (size < 1 || types.empty()) return;
    MetaClassDescription* d = types[data[0] % types.size()];
    RegisteredTypeFuzzObject first(d);
    if (!first.obj) return;
    if (!RegisteredTypeFuzzRead(d, first.obj, std::vector<uint8_t>(data + 1, data + size))) return;
    const std::vector<uint8_t> written = RegisteredTypeFuzzWrite(d, first.obj);
    FUZZ_CHECK(!written.empty());
    RegisteredTypeFuzzObject second(d);
    FUZZ_CHECK(RegisteredTypeFuzzRead(d, second.obj, written));
    FUZZ_CHECK(RegisteredTypeFuzzWrite(d, second.obj) == written);
}

GE_FUZZ_SEEDS(RegisteredType) {
    // One new value of every creatable row.
    const std::vector<MetaClassDescription*>& types = RegisteredTypeFuzzTypes();
    fuzz::Seeds seeds;
    for (size_t i = 0; i < types.size() && i < 256; ++i) {
        RegisteredTypeFuzzObject value(types[i]);
        if (!value.obj) continue;
        std::vector<uint8_t> seed{static_cast<uint8_t>(i)};
        const std::vector<uint8_t> form = RegisteredTypeFuzzWrite(types[i], value.obj);
        seed.insert(seed.end(), form.begin(), form.end());
        seeds.push_back(std::move(seed));
    }
    return seeds;
}
