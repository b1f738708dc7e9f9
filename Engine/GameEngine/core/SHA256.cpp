#include "core/SHA256.h"

bool Sha256Context::Init() { return mState.Init(plat::DigestKind::kSha256); }

void Sha256Context::Update(const void* bytes, size_t count) { mState.Update(bytes, count); }

bool Sha256Context::Final(uint8_t digest[kDigestSize]) { return mState.Final(digest, kDigestSize); }

bool Sha256Context::Digest(const void* bytes, size_t count, uint8_t digest[kDigestSize]) {
    Sha256Context context;
    context.Init();
    context.Update(bytes, count);
    return context.Final(digest);
}
