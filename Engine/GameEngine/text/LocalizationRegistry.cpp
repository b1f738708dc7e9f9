#include "text/LocalizationRegistry.h"

#include "core/EngineConsole.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"

namespace {

bool IsRegistryFlagIndex(int32_t index) {
    return index >= LocalizationRegistry::kMinFlagIndex && index <= LocalizationRegistry::kMaxFlagIndex;
}

// Member by member; a registry read with an index outside 0-23 is refused (emptied, the
// read failed) and reported naming its file: such an index would shift a selector bit
// past the 32-bit word.
int SerializeRegistry(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    auto* registry = static_cast<LocalizationRegistry*>(obj);
    auto* stream = static_cast<MetaStreamInterface*>(arg);
    if (!registry || !stream) return eMetaOp_Fail;
    const int result = Meta::MetaOperation_Serialize(obj, desc, member, arg);
    if (!stream->IsRead()) return result;
    int32_t bad = 0;
    bool outside = false;
    for (const auto& [name, index] : registry->mFlagIndexMap)
        if (!IsRegistryFlagIndex(index)) outside = true, bad = index;
    for (const auto& [index, name] : registry->mFlagIndexMapReverse)
        if (!IsRegistryFlagIndex(index)) outside = true, bad = index;
    if (!outside) return result;
    const String file = stream->GetName().empty() ? stream->GetAddressSymbol().DisplayText() : stream->GetName();
    ConsolePrintf("Localization registry %s refused: flag index %d is outside 0-23\n", file.c_str(), int(bad));
    registry->Clear();
    return eMetaOp_Fail;
}

} // namespace

void LocalizationRegistry::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, LocalizationRegistry, mFlagIndexMap, 0);
    GE_META_MEMBER(d, LocalizationRegistry, mFlagIndexMapReverse, 0);
    d.InstallOperation(MetaOperation_Serialize, &SerializeRegistry);
}

void LocalizationRegistry::Clear() {
    mFlagIndexMap.clear();
    mFlagIndexMapReverse.clear();
}

int32_t LocalizationRegistry::FindFlagIndex(const Symbol& name) const {
    const auto it = mFlagIndexMap.find(name);
    return it == mFlagIndexMap.end() ? -1 : it->second;
}

Symbol LocalizationRegistry::FindFlagName(int32_t index) const {
    const auto it = mFlagIndexMapReverse.find(index);
    return it == mFlagIndexMapReverse.end() ? Symbol() : it->second;
}

int32_t LocalizationRegistry::AddFlag(const Symbol& name) {
    // A second index for the same name would break the two-way map.
    if (const int32_t known = FindFlagIndex(name); known >= 0) return known;
    bool used[kMaxFlagIndex + 1] = {};
    for (const auto& [flag, index] : mFlagIndexMap)
        if (index >= kMinFlagIndex && index <= kMaxFlagIndex) used[index] = true;
    for (int32_t i = kMinFlagIndex; i <= kMaxFlagIndex; ++i) {
        if (used[i]) continue;
        mFlagIndexMap[name] = i;
        mFlagIndexMapReverse[i] = name;
        return i;
    }
    return -1;
}

Handle<LocalizationRegistry> LocalizationRegistry::GetMaster() {
    return Handle<LocalizationRegistry>(ResourceAddress(kMasterName));
}
