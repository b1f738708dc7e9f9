#include "text/LocalizationRegistry.h"

void LocalizationRegistry::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, LocalizationRegistry, mFlagIndexMap, 0);
    GE_META_MEMBER(d, LocalizationRegistry, mFlagIndexMapReverse, 0);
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
