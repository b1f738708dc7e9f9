#include "core/MD5.h"

bool MD5Context::Init() { return mState.Init(plat::DigestKind::kMd5); }

void MD5Context::Update(const void* bytes, size_t count) { mState.Update(bytes, count); }

bool MD5Context::Final(uint8_t digest[kDigestSize]) { return mState.Final(digest, kDigestSize); }
