#pragma once
// The MD5 of bytes as the downloads report it: 32 lower-case hexadecimal digits.
#include <string>

#include "core/MD5.h"
#include "core/NumberText.h"

namespace test {

inline std::string HttpMd5Text(const std::string& bytes) {
    MD5Context context;
    context.Init();
    context.Update(bytes.data(), bytes.size());
    uint8_t digest[MD5Context::kDigestSize];
    context.Final(digest);
    return BytesToHexString(digest, sizeof digest);
}

} // namespace test
