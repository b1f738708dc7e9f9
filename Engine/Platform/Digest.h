#pragma once
// Message digests and HMAC computed by the system's libcrypto (OpenSSL). DigestState is
// the one owner of a libcrypto digest context in the engine: it allocates the context
// when a digest starts, copies it with the object and frees it when the digest ends or
// the object dies, so the engine's digest types stay plain values to their callers.
#include <cstddef>
#include <cstdint>

namespace plat {

enum class DigestKind { kMd5, kSha256 };

class DigestState {
public:
    DigestState() = default;
    ~DigestState() { Clear(); }
    // A copy continues from the same point on its own context; a copy that cannot get
    // one is idle (its digest fails).
    DigestState(const DigestState& other);
    DigestState& operator=(const DigestState& other);

    // Starts a digest of kind, dropping any digest in progress. False when libcrypto
    // has no context or algorithm to give; the state is idle then.
    bool Init(DigestKind kind);
    // Adds count bytes; nothing for a null buffer or an idle state.
    void Update(const void* bytes, size_t count);
    // Writes the digest (16 bytes for MD5, 32 for SHA-256) and frees the context (the
    // state is idle until the next Init). False, with out zeroed, for an idle state or
    // a failure inside libcrypto.
    bool Final(uint8_t* out, size_t outSize);
    // Frees the context; libcrypto wipes what it held.
    void Clear();

private:
    struct Context; // libcrypto's context, never dereferenced here
    Context* mpContext = nullptr;
};

// HMAC-SHA256 of message under key into out[32]. Null buffers count as empty. False,
// with out zeroed, when libcrypto fails.
bool HmacSha256(const void* key, size_t keyLength, const void* message, size_t messageLength, uint8_t out[32]);

} // namespace plat
