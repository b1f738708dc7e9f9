#pragma once
// A KeyDataLoadContext over hand-built stored bytes: the bytes in an in-memory meta stream
// and a key-data block of exactly the given size on the heap (so a read past it is seen
// by the sanitizers).
#include <cstdint>
#include <memory>
#include <vector>

#include "anim/KeyDataLoadContext.h"
#include "meta/support/MemoryMetaStream.h"

struct KeyDataFixture {
    explicit KeyDataFixture(const std::vector<uint8_t>& bytes, uint32_t blockSize = 4096)
        : stream(MetaStreamInterface::eMode_Read), block(new uint8_t[blockSize ? blockSize : 1]) {
        stream.mBytes.assign(bytes.begin(), bytes.end());
        context.mpStream = &stream;
        context.mpBase = block.get();
        context.mSize = blockSize;
    }

    MemoryMetaStream stream;
    std::unique_ptr<uint8_t[]> block;
    KeyDataLoadContext context;
};
