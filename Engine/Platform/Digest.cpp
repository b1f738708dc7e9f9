#include "Platform/Digest.h"

#include <climits>
#include <cstring>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace plat {

namespace {

// Fetched once: an implicit fetch on every Init would look the algorithm up in the
// provider tables each time. The objects live until the process ends.
const EVP_MD* Algorithm(DigestKind kind) {
    static const EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    static const EVP_MD* sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return kind == DigestKind::kMd5 ? md5 : sha256;
}

EVP_MD_CTX* Evp(void* context) { return static_cast<EVP_MD_CTX*>(context); }

} // namespace

DigestState::DigestState(const DigestState& other) { *this = other; }

DigestState& DigestState::operator=(const DigestState& other) {
    if (this == &other) return *this;
    Clear();
    if (!other.mpContext) return *this;
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    if (copy && EVP_MD_CTX_copy_ex(copy, Evp(other.mpContext))) {
        mpContext = reinterpret_cast<Context*>(copy);
    } else {
        EVP_MD_CTX_free(copy);
    }
    return *this;
}

bool DigestState::Init(DigestKind kind) {
    const EVP_MD* md = Algorithm(kind);
    if (!mpContext) mpContext = reinterpret_cast<Context*>(EVP_MD_CTX_new());
    if (md && mpContext && EVP_DigestInit_ex(Evp(mpContext), md, nullptr)) return true;
    Clear();
    return false;
}

void DigestState::Update(const void* bytes, size_t count) {
    if (!bytes || !mpContext) return;
    if (!EVP_DigestUpdate(Evp(mpContext), bytes, count)) Clear();
}

bool DigestState::Final(uint8_t* out, size_t outSize) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool ok = mpContext && EVP_DigestFinal_ex(Evp(mpContext), digest, &length) && length == outSize;
    if (ok) {
        std::memcpy(out, digest, outSize);
    } else {
        std::memset(out, 0, outSize);
    }
    Clear();
    return ok;
}

void DigestState::Clear() {
    EVP_MD_CTX_free(Evp(mpContext));
    mpContext = nullptr;
}

bool HmacSha256(const void* key, size_t keyLength, const void* message, size_t messageLength, uint8_t out[32]) {
    // libcrypto reads a null key as "keep the previous key": an empty key is a real one.
    static const unsigned char kEmpty = 0;
    if (!key) keyLength = 0;
    if (!message) messageLength = 0;
    unsigned int length = 0;
    const bool ok = keyLength <= size_t(INT_MAX) && Algorithm(DigestKind::kSha256) &&
                    HMAC(Algorithm(DigestKind::kSha256), keyLength ? key : &kEmpty, int(keyLength),
                         messageLength ? static_cast<const unsigned char*>(message) : &kEmpty, messageLength, out,
                         &length) &&
                    length == 32;
    if (!ok) std::memset(out, 0, 32);
    return ok;
}

} // namespace plat
