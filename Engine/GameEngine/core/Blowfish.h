#pragma once
// Blowfish (16 rounds, sub-keys from the digits of pi) in independent 8-byte
// blocks, each block's two 32-bit halves read little-endian.
//
// The engine key is never built into the program: the game supplies it in the
// key file "game.key" of its working folder (hexadecimal digits, whitespace
// ignored; see docs/cipher-key.md). Without a key the engine's buffers stay as
// they are and the calls answer false, so callers treat enciphered data as
// unreadable. Nothing here ever writes the key anywhere.
#include <cstddef>
#include <cstdint>

class Blowfish {
public:
    static constexpr size_t kBlockSize = 8;
    static constexpr size_t kMinKeyBytes = 1;
    static constexpr size_t kMaxKeyBytes = 56;
    static constexpr const char* kKeyFileName = "game.key";
    static constexpr size_t kMaxKeyFileBytes = 4096;

    // --- The engine key, shared by every thread. Setting it is for start-up;
    // enciphering may run on any thread meanwhile.

    // Loads kKeyFileName from the working folder. False when it is missing or is
    // not 1 to 56 bytes of hexadecimal digits; a key set before stays (none at
    // start-up).
    static bool InitBuiltInKey();
    // The same from any key file (at most kMaxKeyFileBytes long).
    static bool LoadKeyFile(const char* path);
    // Sets the engine key from the text of a key file: the key bytes as pairs of
    // hexadecimal digits, whitespace anywhere ignored. False, keeping the old key,
    // for any other character, an odd digit count or a key length out of range.
    static bool SetKeyFromHexText(const char* text, size_t length);
    // Sets the engine key from n raw bytes; false, keeping the old key, when n is
    // outside [kMinKeyBytes, kMaxKeyBytes]. For tests and tools.
    static bool SetKey(const void* key, size_t n);
    static void ClearKey();
    static bool HasKey();

    // Encipher / decipher length bytes in place with the engine key. True when done
    // (a length of 0 included); false, changing nothing, when there is no key or the
    // length is not a multiple of 8. Callers pass whole blocks and leave the tail.
    static bool EncryptBuffer(void* buffer, size_t length);
    static bool DecryptBuffer(void* buffer, size_t length);

    // --- One cipher instance (the engine key is one of these).

    // Runs the key schedule; false, changing nothing, for a key length out of range.
    bool Init(const void* key, size_t n);
    // One block as its two halves (the published test vectors' form).
    void EncryptBlock(uint32_t& left, uint32_t& right) const;
    void DecryptBlock(uint32_t& left, uint32_t& right) const;
    // Whole 8-byte blocks of length bytes, halves little-endian; any tail is left.
    void EncryptBlocks(void* buffer, size_t length) const;
    void DecryptBlocks(void* buffer, size_t length) const;
    // Overwrites the sub-keys.
    void Wipe();

private:
    uint32_t F(uint32_t x) const;

    uint32_t mP[18] = {};
    uint32_t mS[4][256] = {};
};
