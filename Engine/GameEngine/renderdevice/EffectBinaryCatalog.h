#pragma once
// Every effect binary a request can name, and every variance key a draw can ask of it:
// for each effect type, each quality from 0 to the type's limit and each feature word,
// the binary GetEffectBinaryHandleAtQuality names (the resolved features), and in it one
// key per variance that GetEffect can resolve to. The effect archive holds exactly these.
#include <cstdint>
#include <string>
#include <vector>

struct EffectBinaryCatalogEntry {
    int32_t mType = 0;
    int32_t mQuality = 0;
    uint32_t mFeatures = 0;          // resolved at variance 0
    std::vector<uint32_t> mVariances; // the resolved variance keys, ascending
};

// Types in table order, then quality, then features ascending.
std::vector<EffectBinaryCatalogEntry> BuildEffectBinaryCatalog();

// The resolved features of every request of a type at a quality, ascending.
std::vector<uint32_t> ReachableEffectFeatures(int32_t type, int32_t quality);
// The resolved variance of every request against a binary's features, ascending.
std::vector<uint32_t> ReachableEffectVariances(int32_t type, int32_t quality, uint32_t features);

// The resource name of a binary: type name, feature suffixes, quality suffix, ".k3fxb"
// (its Symbol is the name the effect manager builds). Empty for a type outside the table.
std::string EffectBinaryFileName(int32_t type, uint32_t features, int32_t quality);
