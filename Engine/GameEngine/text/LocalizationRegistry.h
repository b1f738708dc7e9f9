#pragma once
// LocalizationRegistry: a two-way map between localisation flag names and the flag
// indices 0-23, so that a set of flags is a bit mask (index i is bit i + 8 of a 32-bit
// language selector) and can be translated between databases by name. A resource type of
// its own ("locreg"); the engine keeps one master registry. Language databases hold one
// each. Main thread only.
//
// Description "LocalizationRegistry", flags 0, extension "locreg", the members
// mFlagIndexMap then mFlagIndexMapReverse, stored member by member, each map in a block.
// A stored registry whose maps disagree is kept as read; one holding an index outside
// 0-23 is refused with a report naming its file (emptied, the read fails).
#include <cstdint>

#include "core/Symbol.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Map.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"

class LocalizationRegistry {
public:
    static constexpr int32_t kMinFlagIndex = 0;
    static constexpr int32_t kMaxFlagIndex = 23;
    // Bit of a language selector that flag index i stands for.
    static constexpr int32_t kFirstFlagBit = 8;
    static constexpr const char* kMasterName = "MasterLocalizationRegistry.locreg";

    LocalizationRegistry() = default;
    LocalizationRegistry(const LocalizationRegistry&) = default;
    LocalizationRegistry& operator=(const LocalizationRegistry&) = default;

    // Empties both maps.
    void Clear();
    // The index stored for name, or -1.
    int32_t FindFlagIndex(const Symbol& name) const;
    // The name stored for index, or the empty Symbol.
    Symbol FindFlagName(int32_t index) const;
    // A registered name keeps its index (nothing changes); a new one gets the lowest free
    // index in 0-23, stored in both maps. -1, nothing changed, when every index is used.
    int32_t AddFlag(const Symbol& name);
    // The selector bit of flag index (0-23).
    static uint32_t FlagBit(int32_t index) { return uint32_t(1) << (index + kFirstFlagBit); }

    // The master registry "MasterLocalizationRegistry.locreg", named by address only:
    // nothing is loaded until the handle is used. Empty without an object cache.
    static Handle<LocalizationRegistry> GetMaster();

    Map<Symbol, int32_t> mFlagIndexMap;
    Map<int32_t, Symbol> mFlagIndexMapReverse;

    GE_META_CLASS("LocalizationRegistry", 0);
    static constexpr const char* kMetaExtension = "locreg";
};
