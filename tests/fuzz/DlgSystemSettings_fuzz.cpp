// Dialog system settings ("dss") in their stored form: settings that read write a form
// that reads back to the same definitions and the same bytes.
#include <vector>

#include "dialog/DlgObjectProps.h"
#include "fuzz/FuzzHarness.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"
#include "resource/PropertySet.h"
#include "stream/ResourceAddress.h"

namespace {

bool DssFuzzRead(const std::vector<uint8_t>& bytes, DlgSystemSettings& settings) {
    MetaStream s;
    if (!s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0)) return false;
    return Meta::PerformOperation(&settings, GetMetaClassDescription<DlgSystemSettings>(), nullptr,
                                  MetaOperation_Serialize, &s) == eMetaOp_Succeed;
}

std::vector<uint8_t> DssFuzzBytes(DlgSystemSettings& settings) {
    MetaStream s;
    Ptr<DataStream> out = EmptyStream();
    if (!s.Open(out, MetaStreamInterface::eMode_Write, 0)) return {};
    if (Meta::PerformOperation(&settings, GetMetaClassDescription<DlgSystemSettings>(), nullptr,
                               MetaOperation_Serialize, &s) != eMetaOp_Succeed)
        return {};
    if (!s.Close()) return {};
    return BytesOf(out);
}

} // namespace

GE_FUZZ_BUDGET(DlgSystemSettings, fuzz::kBudgetPerDecodedByte);

GE_FUZZ_HARNESS(DlgSystemSettings, 1 << 20, fuzz::kRoundTripPerByte) {
    DlgSystemSettings first;
    if (!DssFuzzRead(std::vector<uint8_t>(data, data + size), first)) return;
    const std::vector<uint8_t> written = DssFuzzBytes(first);
    FUZZ_CHECK(!written.empty());
    DlgSystemSettings second;
    FUZZ_CHECK(DssFuzzRead(written, second));
    FUZZ_CHECK(second.mPropsMapUser.GetSize() == first.mPropsMapUser.GetSize());
    FUZZ_CHECK(second.mPropsMapProduction.GetSize() == first.mPropsMapProduction.GetSize());
    FUZZ_CHECK(DssFuzzBytes(second) == written);
}

GE_FUZZ_SEEDS(DlgSystemSettings) {
    fuzz::EnsureEngine();
    DlgSystemSettings empty;
    DlgSystemSettings full;
    const int32_t cats[] = {1000, 1002, 4, 101};
    const char* names[] = {"module_dlgProps_all.prop", "module_dlgProps_allChildren.prop",
                           "module_dlgProps_Exchange.prop", "module_dlgProps_all.prop"};
    for (int i = 0; i < 4; ++i) {
        DlgObjectPropsMap& map = i % 2 ? full.mPropsMapProduction : full.mPropsMapUser;
        DlgObjectPropsMap::GroupDefinition* def = map.AddGroupDefinition();
        def->mGroupCat = cats[i];
        def->mhProps = Handle<PropertySet>(ResourceAddress(names[i]));
    }
    full.mPropsMapUser.GetDefinition(0)->mVer = 1; // old data: converted on reading
    // The production map comes last: its count is the final word; claim four billion.
    std::vector<uint8_t> huge = DssFuzzBytes(empty);
    if (huge.size() >= 4) std::fill(huge.end() - 4, huge.end(), uint8_t(0xFF));
    return {DssFuzzBytes(empty), DssFuzzBytes(full), huge};
}
