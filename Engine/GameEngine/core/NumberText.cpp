#include "core/NumberText.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>

String IntToString(int32_t value) { return String::Format("%" PRId32, value); }

String UIntToString(uint32_t value) { return String::Format("%" PRIu32, value); }

String UInt64ToString(uint64_t value) { return String::Format("%" PRIu64, value); }

String FloatToString(float value) { return String::Format("%f", double(value)); }

String BytesToHexString(const void* bytes, size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    String out;
    if (!bytes) return out;
    const auto* p = static_cast<const uint8_t*>(bytes);
    out.resize(count * 2);
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = kDigits[p[i] >> 4];
        out[2 * i + 1] = kDigits[p[i] & 15];
    }
    return out;
}

bool StringToUInt64(std::string_view text, uint64_t& out) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    if (error != std::errc() || stop != end) return false;
    out = value;
    return true;
}
