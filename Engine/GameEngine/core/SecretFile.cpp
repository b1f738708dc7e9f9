#include "core/SecretFile.h"

#include "Platform/PlatformFile.h"

bool ReadSecretFile(const char* path, char* out, size_t capacity, size_t* length) {
    if (!path || !out || !length) return false;
    *length = 0;
    plat::PlatformFile file = plat::PlatformFile::Open(path, plat::kFileRead, plat::kOpenExisting);
    if (!file.IsOpen()) return false;
    // One byte more than the block holds tells a longer file.
    char probe = 0;
    size_t extra = 0;
    const bool read = file.ReadAt(0, out, capacity, length) && file.ReadAt(capacity, &probe, 1, &extra);
    file.Close();
    return read && extra == 0;
}
