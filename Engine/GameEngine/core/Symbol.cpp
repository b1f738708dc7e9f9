#include "core/Symbol.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/ReportText.h"
#include "core/SymbolNames.h"

namespace {

constexpr uint64_t kPolyECMA182 = 0x42F0E1EBA9EA3693ull;

constexpr std::array<uint64_t, 256> MakeTable() {
    std::array<uint64_t, 256> t{};
    for (uint64_t i = 0; i < 256; ++i) {
        uint64_t c = i << 56;
        for (int b = 0; b < 8; ++b) c = (c & 0x8000000000000000ull) ? (c << 1) ^ kPolyECMA182 : c << 1;
        t[i] = c;
    }
    return t;
}
constexpr auto kTable = MakeTable();

inline uint64_t Step(uint64_t crc, uint8_t byte) {
    return kTable[((crc >> 56) ^ byte) & 0xFF] ^ (crc << 8);
}

inline uint8_t Lower(uint8_t c) { return (c >= 'A' && c <= 'Z') ? uint8_t(c + 32) : c; }

} // namespace

uint64_t CRC64_Compute(uint64_t running, const void* bytes, size_t n) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < n; ++i) running = Step(running, p[i]);
    return running;
}

uint64_t CRC64_ComputeLowerCase(uint64_t running, const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) running = Step(running, Lower(uint8_t(text[i])));
    return running;
}

const Symbol Symbol::EmptySymbol;

Symbol::Symbol(const char* text) : Symbol(text ? std::string_view(text) : std::string_view()) {}

Symbol::Symbol(std::string_view text) : mCrc64(CRC64_ComputeLowerCase(0, text.data(), text.size())) {
    RememberSymbolName(mCrc64, text);
}

Symbol& Symbol::Concat(const char* text) {
    if (text) Concat(std::string_view(text));
    return *this;
}

Symbol& Symbol::Concat(std::string_view text) {
    const uint64_t before = mCrc64;
    mCrc64 = CRC64_ComputeLowerCase(mCrc64, text.data(), text.size());
    if (!text.empty()) RememberSymbolConcat(before, mCrc64, text);
    return *this;
}

String Symbol::AsString() const { return String(CRCAsCString()); }

String Symbol::DisplayText() const {
    String name;
    if (FindSymbolName(mCrc64, &name)) return ReportText(name);
    char buffer[20];
    std::snprintf(buffer, sizeof buffer, "%016" PRIx64, mCrc64);
    return String(buffer);
}

const char* Symbol::CRCAsCString() const {
    // One buffer per thread: worker threads print Symbols too.
    thread_local char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%" PRIu64, mCrc64);
    return buffer;
}
