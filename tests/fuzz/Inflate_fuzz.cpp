// Inflate: the first four bytes name the size the stream must give (bounded), the rest is
// the stream. A damaged stream fails; what inflates deflates and inflates back the same.
#include <cstring>
#include <vector>

#include "core/Compression.h"
#include "fuzz/FuzzHarness.h"

namespace {

constexpr uint32_t kMaxExpected = 1 << 20;

fuzz::Input Framed(uint32_t expected, const std::vector<uint8_t>& stream) {
    fuzz::Input in(4 + stream.size());
    std::memcpy(in.data(), &expected, 4);
    if (!stream.empty()) std::memcpy(in.data() + 4, stream.data(), stream.size());
    return in;
}

} // namespace

GE_FUZZ_HARNESS(Inflate, 4 << 20, 4) {
    if (size < 4) return;
    uint32_t expected = 0;
    std::memcpy(&expected, data, 4);
    expected %= kMaxExpected + 1;
    std::vector<uint8_t> out(expected);
    if (!Decompress(out.data(), expected, data + 4, size - 4)) return;
    // What inflated is a sound stream's content: it deflates and comes back unchanged.
    std::vector<uint8_t> packed(expected + expected / 100 + 64);
    size_t packedSize = packed.size();
    FUZZ_CHECK(Compress(packed.data(), &packedSize, out.data(), expected));
    std::vector<uint8_t> back(expected);
    FUZZ_CHECK(Decompress(back.data(), expected, packed.data(), packedSize));
    FUZZ_CHECK(back == out);
}

GE_FUZZ_SEEDS(Inflate) {
    fuzz::Seeds seeds;
    for (size_t n : {size_t(0), size_t(1), size_t(300), size_t(70000)}) {
        std::vector<uint8_t> plain(n);
        for (size_t i = 0; i < n; ++i) plain[i] = uint8_t(i / 7 * 13);
        std::vector<uint8_t> packed(n + 128);
        size_t packedSize = packed.size();
        if (!Compress(packed.data(), &packedSize, plain.data(), n)) continue;
        packed.resize(packedSize);
        seeds.push_back(Framed(uint32_t(n), packed));
        if (n) seeds.push_back(Framed(uint32_t(n - 1), packed)); // a size the stream does not give
    }
    // A stream promising far more than it holds: a stored block claiming 65,535 bytes.
    seeds.push_back(Framed(65535, {0x01, 0xFF, 0xFF, 0x00, 0x00, 'x'}));
    return seeds;
}
