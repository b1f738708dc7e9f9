#pragma once
// One chunk of a chunked container, encoded or decoded over plain buffers.
#include <cstddef>
#include <cstdint>

#include "stream/ContainerFormat.h"

// Encodes the W bytes at in into out (room for W bytes) and returns the stored length:
// raw deflate when compress is set and that gives fewer than W bytes, else the W bytes
// unchanged. With encipher, the first 8 * floor(L / 8) bytes are then enciphered with
// the engine key. Returns 0 only when encipher is set and there is no key.
uint32_t EncodeContainerChunk(void* out, const void* in, uint32_t window, bool compress, bool encipher);

// Decodes a stored chunk of storedLength bytes into exactly W bytes at out. stored is
// changed in place when the kind deciphers. False for a raw chunk whose length is not
// W, a deflate stream that does not give exactly W bytes, or deciphering without a key
// (reported once per run).
bool DecodeContainerChunk(ContainerDecodeKind kind, void* stored, uint32_t storedLength, void* out, uint32_t window);

// Reports, once per run, that enciphered container data was met without a key.
void ReportContainerKeyMissing();
