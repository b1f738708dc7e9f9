#pragma once
// Numbers as decimal text and back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/String.h"

String IntToString(int32_t value);     // "-12"
String UIntToString(uint32_t value);   // "4294967295"
String UInt64ToString(uint64_t value); // never fails here, so never empty
String FloatToString(float value);     // "%f": six decimals
// Two lower-case hexadecimal digits per byte, in order ("" for none).
String BytesToHexString(const void* bytes, size_t count);

// Base-10 digits only (no sign, no blanks), at least one; false on anything else
// and on overflow, leaving out unchanged.
bool StringToUInt64(std::string_view text, uint64_t& out);
