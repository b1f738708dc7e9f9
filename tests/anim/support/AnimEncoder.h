#pragma once
// The writer of stored animations ("anm" versions 0, 1, 3 and 4), for tests only (the
// engine writes animations without values). The header members and the version records go
// through the engine's meta stream writer; the block is laid out here by hand. The writer
// records only the types it writes (the members), so a version record with the engine's
// CRC is added for every type read inside the block, and for the types those read.
// Never linked into the engine; the sample data generator uses it for the sample's values.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Symbol.h"

class MetaClassDescription;
class MetaStream;

namespace anmenc {

struct StoredValue {
    MetaClassDescription* type = nullptr; // the class the file names
    std::vector<uint8_t> bytes;           // the value's stored form
    // What its load takes from the key-data block, piece by piece (compressed values).
    std::vector<uint32_t> pieces;
    uint32_t flags = 0x80000;
    Symbol name;
    uint16_t param = 0;
    // Types read inside the value that its members do not name (the elements of its
    // arrays): their version records go into the stream too.
    std::vector<MetaClassDescription*> records = {};
};

struct Header {
    int32_t version = 4;
    uint32_t flags = 0;
    Symbol name;
    float length = 0.0f;
    float additiveMask = 0.0f;
};

// Deliberate departures from a well-formed block, for the failure tests.
struct Damage {
    std::optional<uint32_t> count;       // N other than the number of values
    std::optional<uint32_t> keyDataSize; // a total other than the loader's rule gives
    uint16_t namesOmitted = 0;
    std::optional<uint64_t> typeSymbol;  // every type stored as this hash (versions 1 to 4)
    std::optional<std::string> typeName; // every type stored as this name (version 0)
    std::optional<std::vector<uint8_t>> block; // the block's whole content, as given
};

// The key-data total by the loader's rule: the offset aligned to 32 before every value
// (also before values that allocate nothing), each piece rounded up to 4; a trailing value
// that allocates nothing adds nothing.
uint32_t KeyDataTotal(const std::vector<StoredValue>& values);

// The block's content (without its size): N, then by version the type table or groups
// (one per run of values of the same type), the values, flag words and names.
std::vector<uint8_t> BlockContent(int32_t version, const std::vector<StoredValue>& values, const Damage& damage = {});

// A whole binary meta stream holding one animation.
std::vector<uint8_t> EncodeAnimation(const Header& header, const std::vector<StoredValue>& values,
                                     const Damage& damage = {});

// Writes obj's members as the generic serialiser does, except that every Animation member
// is stored as header and values (with the values' version records): for records that hold
// a control animation.
bool WriteMembersWithAnimation(MetaStream& meta, void* obj, MetaClassDescription* desc, const Header& header,
                               const std::vector<StoredValue>& values);

// The stored form the engine's writer gives obj (a single or keyframed value).
std::vector<uint8_t> StoredFormOf(void* obj, MetaClassDescription* desc);

// The bytes after a stored value byte count (one byte, or 255 and a 16-bit count).
uint32_t ByteCountPayload(const std::vector<uint8_t>& withCount);

} // namespace anmenc
