#pragma once
// Byte vectors to and from DataStreams for the meta stream tests.
#include <cstring>
#include <vector>

#include "core/EngineHeap.h"
#include "stream/DataStreamBuffer.h"
#include "stream/DataStreamMemory.h"

// A stream owning an exact-size copy of bytes, so that a read past the input is a
// sanitizer report rather than a quiet success.
inline Ptr<DataStream> StreamOf(const std::vector<uint8_t>& bytes, Symbol name = Symbol("test.bytes")) {
    void* copy = EngineHeap::Alloc(bytes.empty() ? 1 : bytes.size());
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    return Ptr<DataStream>(new DataStreamBuffer(ResourceAddress(name, kAddressMemory), copy, bytes.size(), true));
}

inline Ptr<DataStream> StreamOf(const std::string& text) { return StreamOf(std::vector<uint8_t>(text.begin(), text.end())); }

// An empty stream that grows as it is written.
inline Ptr<DataStream> EmptyStream() { return DataStreamMemory::CreateForName(Symbol("test.out")); }

// Every byte of stream (empty for null).
inline std::vector<uint8_t> BytesOf(const Ptr<DataStream>& stream) {
    if (!stream) return {};
    std::vector<uint8_t> out(size_t(stream->GetSize()));
    if (!out.empty() && !stream->ReadExact(0, out.data(), uint32_t(out.size()))) return {};
    return out;
}

inline std::string TextOf(const Ptr<DataStream>& stream) {
    const std::vector<uint8_t> b = BytesOf(stream);
    return std::string(b.begin(), b.end());
}
