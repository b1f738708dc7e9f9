#include "app/CogwrightHash.h"

#include <cstdint>
#include <cstring>

#include "core/HmacSha256.h"
#include "core/SecretFile.h"
#include "core/SecureWipe.h"
#include "script/ScriptReport.h"

namespace {

constexpr size_t kMaxKeyFileBytes = 4096;

struct KeyState {
    char key[CogwrightHash::kKeyLength] = {};
    bool present = false;
    bool fileTried = false; // the key file is read once until ClearKey
    bool missingReported = false;
};

KeyState& Key() {
    static KeyState sKey;
    return sKey;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

} // namespace

namespace CogwrightHash {

bool SetKeyText(const char* text, size_t length) {
    if (!text) return false;
    char key[kKeyLength];
    size_t count = 0;
    bool ok = true;
    for (size_t i = 0; ok && i < length; ++i) {
        if (IsSpace(text[i])) continue;
        ok = IsLowerHex(text[i]) && count < kKeyLength;
        if (ok) key[count++] = text[i];
    }
    ok = ok && count == kKeyLength;
    if (ok) {
        KeyState& state = Key();
        std::memcpy(state.key, key, kKeyLength);
        state.present = true;
        state.missingReported = false;
    }
    SecureWipe(key, sizeof key);
    return ok;
}

bool LoadKeyFile(const char* path) {
    char text[kMaxKeyFileBytes];
    size_t length = 0;
    const bool ok = ReadSecretFile(path, text, sizeof text, &length) && SetKeyText(text, length);
    SecureWipe(text, sizeof text);
    return ok;
}

void ClearKey() {
    KeyState& state = Key();
    SecureWipe(state.key, sizeof state.key);
    state.present = false;
    state.fileTried = false;
    state.missingReported = false;
}

bool HasKey() {
    KeyState& state = Key();
    if (!state.present && !state.fileTried) {
        state.fileTried = true;
        LoadKeyFile(kKeyFileName);
    }
    return state.present;
}

String Digest(const String& text) {
    KeyState& state = Key();
    if (!HasKey()) {
        if (!state.missingReported) {
            state.missingReported = true;
            ReportScriptError("CogwrightHashString: no key (cogwright.key)");
        }
        return String();
    }
    uint8_t digest[32];
    HmacSha256(state.key, kKeyLength, text.c_str(), std::strlen(text.c_str()), digest, sizeof digest);
    static const char kDigits[] = "0123456789abcdef";
    String out(64, '0');
    for (size_t i = 0; i < sizeof digest; ++i) {
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 0xF];
    }
    return out;
}

} // namespace CogwrightHash
