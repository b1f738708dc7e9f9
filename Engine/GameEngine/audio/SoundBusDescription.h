#pragma once
// The stored records of the sound bus tree: SoundBusSystem::BusDescription (one bus's
// settings and its children's descriptions) and SoundBusSystem::BusHolder ("audiobus",
// the root object of a bus file). docs/sound-buses.md describes them.
//
// BusDescription: description "SoundBusSystem::BusDescription", no extension, members in
// stored order fVolumedB, fReverbWetLeveldB, fReverbDryLeveldB, fLowPassFrequencyCutoff,
// fHighPassFrequencyCutoff (floats, bare), bEnableLowPass, bEnableHighPass (bools, bare),
// children (a block: count, then each key String followed directly by its description,
// in byte-wise key order) and autoAssignPatternCollection (a block). Reading or writing a
// description nested deeper than kMaxBusDepth levels fails with one report.
//
// BusHolder: description "SoundBusSystem::BusHolder", extension "audiobus", members
// masterBus and assetMap (each in a block); assetMap is not compared. Its name is never
// kept (SetObjectName answers 1 and does nothing), and its version CRC is the member CRC
// continued over one byte 1. Main thread only.
#include "audio/AssetCollection.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "meta/Map.h"
#include "meta/MetaClass.h"

namespace SoundBusSystem {

// Levels of descriptions one bus file may nest, the master's counted as the first.
inline constexpr int kMaxBusDepth = 32;

struct BusDescription {
    float fVolumedB = 0.0f;
    float fReverbWetLeveldB = 0.0f;
    float fReverbDryLeveldB = 0.0f;
    float fLowPassFrequencyCutoff = 22000.0f;
    float fHighPassFrequencyCutoff = 0.0f;
    bool bEnableLowPass = false;
    bool bEnableHighPass = false;
    // Each key is the child bus's name.
    Map<String, BusDescription> children;
    // Stored and copied, never evaluated.
    AssetCollection autoAssignPatternCollection;

    GE_META_CLASS("SoundBusSystem::BusDescription", 0);
};

struct BusHolder {
    // The root bus; the bus system calls it "master" whatever it holds.
    BusDescription masterBus;
    // Symbol of a sound asset's name -> Symbol of the name of the bus that plays it.
    Map<Symbol, Symbol> assetMap;

    GE_META_CLASS("SoundBusSystem::BusHolder", 0);
    static constexpr const char* kMetaExtension = "audiobus";
};

} // namespace SoundBusSystem
