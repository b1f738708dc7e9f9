#pragma once
// Small secret files (key texts): read straight into the caller's block through the
// platform file layer, with no library buffer, so the caller can wipe the only copy.
#include <cstddef>

// Reads the whole file at path into out (capacity bytes); *length is the byte count.
// False when the file does not open or read, or holds more than capacity bytes.
bool ReadSecretFile(const char* path, char* out, size_t capacity, size_t* length);
