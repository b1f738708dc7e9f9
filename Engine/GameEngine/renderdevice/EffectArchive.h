#pragma once
// The effect archive: every effect binary a request can name (EffectBinaryCatalog.h), built
// from the project's programs (EffectPrograms.h) and packed into one resource archive that
// the program mounts from beside its executable, above every game location, so a game's own
// binaries (Direct3D byte code this device refuses) are never the ones drawn with. The
// build writes it with the EffectArchiveBuilder tool.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/String.h"
#include "renderdevice/EffectBinaryCatalog.h"

class K3EffectBinary;

// The archive's file name beside the executable.
constexpr const char* kEffectArchiveFileName = "GameEngineEffects.qma";
// The archive's location and the set name of its mount in the master location.
constexpr const char* kEffectArchiveLocationName = "<EngineEffects>/";
constexpr const char* kEffectArchiveSetName = "Engine Effects";
// Above every game location (their priorities are small; the user location's is 10000).
constexpr int32_t kEffectArchivePriority = 0x7FFFFFFF;

// The binary of a catalog entry with one compiled entry per variance key.
std::unique_ptr<K3EffectBinary> BuildCatalogEffectBinary(const EffectBinaryCatalogEntry& entry);
// Its stored form (a binary meta stream, as a game's resource file holds it); empty on failure.
std::vector<uint8_t> StoreEffectBinary(K3EffectBinary& binary);

// Writes the whole archive to path (through a sibling file renamed over it); false, with
// what went wrong in why, on failure. The payload size goes to *payloadBytes when given.
bool WriteEffectArchive(const String& path, String& why, uint64_t* payloadBytes = nullptr);

// Mounts the archive at path; false, with one "Render" line naming the file, when it is
// missing or no readable archive (effects are then absent and draws draw nothing).
bool MountEffectArchive(const String& path);
// Undoes MountEffectArchive (tests).
void UnmountEffectArchive();

// The tool's entry: EffectArchiveBuilder <output file>.
int RunEffectArchiveBuilder(int argc, char** argv);
