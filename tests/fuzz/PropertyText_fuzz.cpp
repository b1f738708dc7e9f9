// Property sets from JSON text: a set that reads stores and reads back equivalent.
#include <vector>

#include "fuzz/FuzzHarness.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"
#include "resource/PropertySet.h"

GE_FUZZ_HARNESS(PropertyText, 4 << 20, 256) {
    PropertySet set;
    if (!set.ReadJSONText(reinterpret_cast<const char*>(data), size)) return;
    MetaClassDescription* desc = GetMetaClassDescription<PropertySet>();
    MetaStream w;
    FUZZ_CHECK(w.OpenForWrite(Symbol("fuzz.prop"), false));
    FUZZ_CHECK(Meta::PerformOperation(&set, desc, nullptr, MetaOperation_Serialize, &w) == eMetaOp_Succeed);
    const std::vector<uint8_t> stored = BytesOf(w.CloseToStream());
    PropertySet back;
    MetaStream r;
    FUZZ_CHECK(r.Open(StreamOf(stored), MetaStream::eMode_Read, 0));
    FUZZ_CHECK(Meta::PerformOperation(&back, desc, nullptr, MetaOperation_Serialize, &r) == eMetaOp_Succeed);
    FUZZ_CHECK(back.IsEquivalentTo(set));
}

GE_FUZZ_SEEDS(PropertyText) {
    return {fuzz::Bytes("{}"), fuzz::Bytes("{\"on\": true, \"count\": -12, \"scale\": 2.5, \"name\": \"Quill\"}"),
            fuzz::Bytes("{\"inner\": {\"depth\": 2, \"list\": [1, 2, 3]}}"), fuzz::Bytes("[1]"),
            fuzz::Bytes("{\"a\": {\"a\": {\"a\": {\"a\": {\"a\": {\"a\": {\"a\": {\"a\": {}}}}}}}}}"),
            fuzz::Bytes("{\"big\": 1e999, \"neg\": -9223372036854775809}")};
}
