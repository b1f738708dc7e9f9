#pragma once
// Seeded mutations of stored key bytes, for the tests that every damaged form loads or
// fails cleanly: a flipped bit, a replaced byte, a cut, an inserted byte.
#include <cstdint>
#include <random>
#include <vector>

inline std::vector<uint8_t> MutatedBytes(std::vector<uint8_t> bytes, uint32_t seed) {
    std::mt19937 random(seed);
    const int edits = 1 + int(random() % 3);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
        const size_t at = random() % bytes.size();
        switch (random() % 4) {
        case 0: bytes[at] ^= uint8_t(1u << (random() % 8)); break;
        case 1: bytes[at] = uint8_t(random()); break;
        case 2: bytes.resize(at); break;
        default: bytes.insert(bytes.begin() + long(at), uint8_t(random())); break;
        }
    }
    return bytes;
}
