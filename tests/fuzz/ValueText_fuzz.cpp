// Text to value: every text converts to each value type, and a value's own text
// converts to a value whose text is the same (printing is a fixed point after one turn).
#include <string>

#include "core/Color.h"
#include "core/ValueText.h"
#include "core/Vector.h"
#include "fuzz/FuzzHarness.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/ValueTypes.h"

namespace {

template <class T> String ToText(T& value) {
    String text;
    Meta::PerformOperation(&value, GetMetaClassDescription<T>(), nullptr, MetaOperation_ToString, &text);
    return text;
}

template <class T> void TurnAround(const String& text) {
    T value{};
    if (Meta::PerformOperation(&value, GetMetaClassDescription<T>(), nullptr, MetaOperation_FromString,
                               const_cast<String*>(&text)) != eMetaOp_Succeed)
        return;
    const String once = ToText(value);
    T again{};
    FUZZ_CHECK(Meta::PerformOperation(&again, GetMetaClassDescription<T>(), nullptr, MetaOperation_FromString,
                                      const_cast<String*>(&once)) == eMetaOp_Succeed);
    FUZZ_CHECK(ToText(again) == once);
}

} // namespace

GE_FUZZ_HARNESS(ValueText, 1 << 20, 64) {
    const String text(std::string(reinterpret_cast<const char*>(data), size));
    TurnAround<bool>(text);
    TurnAround<int32_t>(text);
    TurnAround<uint32_t>(text);
    TurnAround<int64_t>(text);
    TurnAround<float>(text);
    TurnAround<double>(text);
    TurnAround<String>(text);
    TurnAround<Symbol>(text);
    TurnAround<Vector3>(text);
    TurnAround<Color>(text);
    float components[4];
    ParseFloatComponents(text.c_str(), components, 4);
}

GE_FUZZ_SEEDS(ValueText) {
    return {fuzz::Bytes(""), fuzz::Bytes("true"), fuzz::Bytes("-12"), fuzz::Bytes("4294967295"),
            fuzz::Bytes("1.5e300"), fuzz::Bytes("nan"), fuzz::Bytes("1,2"), fuzz::Bytes("0.25,0.5,0.75,1"),
            fuzz::Bytes("walk"), fuzz::Bytes("-9223372036854775808")};
}
