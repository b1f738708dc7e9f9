#include "renderdevice/EffectBinaryCatalog.h"

#include <algorithm>

#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3EffectBinary.h"

namespace {

// Calls visit with every subset of mask (0 included). Resolution reads no bit outside the
// type's masks except the two skinning bits, which every type with features has in its mask.
template <class F> void ForEachEffectMaskSubset(uint32_t mask, F&& visit) {
    for (uint32_t sub = mask;; sub = (sub - 1) & mask) {
        visit(sub);
        if (!sub) break;
    }
}

std::vector<uint32_t> SortedUnique(std::vector<uint32_t> words) {
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

} // namespace

std::vector<uint32_t> ReachableEffectFeatures(int32_t type, int32_t quality) {
    const EffectTypeInfo* info = GetEffectTypeInfo(type);
    if (!info) return {};
    std::vector<uint32_t> out;
    ForEachEffectMaskSubset(info->mFeatureMask | 0x3u, [&](uint32_t features) {
        uint32_t f = features, v = 0;
        ResolveEffectFeatures(type, quality, f, v);
        out.push_back(f);
    });
    return SortedUnique(std::move(out));
}

std::vector<uint32_t> ReachableEffectVariances(int32_t type, int32_t quality, uint32_t features) {
    const EffectTypeInfo* info = GetEffectTypeInfo(type);
    if (!info) return {};
    std::vector<uint32_t> out;
    ForEachEffectMaskSubset(info->mVarianceMask, [&](uint32_t variance) {
        uint32_t f = features, v = variance;
        ResolveEffectFeatures(type, quality, f, v);
        out.push_back(v);
    });
    return SortedUnique(std::move(out));
}

std::vector<EffectBinaryCatalogEntry> BuildEffectBinaryCatalog() {
    std::vector<EffectBinaryCatalogEntry> out;
    for (int32_t type = 0; type < kEffectTypeCount; ++type) {
        const EffectTypeInfo* info = GetEffectTypeInfo(type);
        for (int32_t quality = 0; quality <= info->mQualityLimit; ++quality)
            for (uint32_t features : ReachableEffectFeatures(type, quality))
                out.push_back({type, quality, features, ReachableEffectVariances(type, quality, features)});
    }
    return out;
}

std::string EffectBinaryFileName(int32_t type, uint32_t features, int32_t quality) {
    const EffectTypeInfo* info = GetEffectTypeInfo(type);
    if (!info) return {};
    return std::string(info->mpName) + EffectFeatureSuffixText(features) + EffectQualitySuffixText(quality) + "." +
           K3EffectBinary::kMetaExtension;
}
