#pragma once
// Unique ids handed out by a generator to the objects that own them.
#include <cstdint>

namespace UID {

class Generator {
public:
    // The marker of a counter that was never set; it is never handed out.
    static constexpr int32_t kUnsetID = 2147483647;

    Generator() = default;

    // The next id, always in 1 .. 2,147,483,646. An unset counter (kUnsetID) or one
    // below 1 is first reset to 1; advance then raises the counter, wrapping from
    // 2,147,483,646 straight to 1, so the counter never holds the unset marker (a stored
    // counter reads back as the same counter).
    int32_t GetNextUniqueID(bool advance);
    // The id of nothing: -1.
    static int32_t InvalidID() { return -1; }
    // Starts again at 1 (owners emptied of everything they numbered).
    void Reset() { miNextUniqueID = 1; }
    // Raises the counter past id, one read back with what this generator numbered, so it is
    // never handed out again. Ids outside 1 .. 2,147,483,646 change nothing.
    void KeepAbove(int32_t id);
    // Whether id was handed out since the last reset: 0 < id < the counter.
    bool IsValidID(int32_t id) const { return id > 0 && id < miNextUniqueID; }

    int32_t miNextUniqueID = 1;
};

class Owner {
public:
    Owner() = default;
    // Takes the generator's next id.
    explicit Owner(Generator& generator) : miUniqueID(generator.GetNextUniqueID(true)) {}

    int32_t GetUniqueID() const { return miUniqueID; }
    void SetUniqueID(int32_t id) { miUniqueID = id; }

    int32_t miUniqueID = -1;
};

} // namespace UID
