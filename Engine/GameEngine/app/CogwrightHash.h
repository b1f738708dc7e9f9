#pragma once
// The keyed digest the partner service "Cogwright" checks: HMAC-SHA256 of a text under
// a 64-character key text, whose character codes are the 64 key bytes (the text is not
// decoded from hexadecimal). The key is never built into the program: the game supplies
// it as the file "cogwright.key" in its working folder, read at the first request (see
// docs/platform-scripts.md). Nothing here writes the key anywhere. Main thread only.
#include <cstddef>

#include "core/String.h"

namespace CogwrightHash {

constexpr size_t kKeyLength = 64;
constexpr const char* kKeyFileName = "cogwright.key";

// Sets the key from its text: whitespace anywhere is ignored, the rest must be exactly
// 64 characters 0-9 and a-f. False, keeping the old key, otherwise.
bool SetKeyText(const char* text, size_t length);
// The same from a key file (at most 4096 bytes).
bool LoadKeyFile(const char* path);
// Forgets the key; the next request reads the key file again.
void ClearKey();
// Whether a key is set (the key file is read once when none is).
bool HasKey();

// 64 lowercase hexadecimal digits of the digest of text up to its first zero byte;
// empty without a key, reported once until a key is set.
String Digest(const String& text);

} // namespace CogwrightHash
