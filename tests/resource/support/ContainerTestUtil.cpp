#include "resource/support/ContainerTestUtil.h"

#include <algorithm>

std::vector<NamedPayload> RoundTripPayloads() {
    return {
        {"0 bytes", {}},
        {"1 byte", {0x5A}},
        {"65,535 bytes", RandomBytes(65535, 1)},
        {"65,536 bytes", RandomBytes(65536, 2)},
        {"65,537 bytes", RandomBytes(65537, 3)},
        {"5 MB random", RandomBytes(5u << 20, 4)},
        {"5 MB zeros", Bytes(5u << 20, 0)},
    };
}

Bytes DecodedImage(const Bytes& payload, const ContainerForm& form, uint32_t window) {
    if (!form.mCompress && !form.mEncipher) return payload;
    Bytes image = payload;
    image.resize((payload.size() + window - 1) / window * window, 0);
    return image;
}

Bytes ReadRange(DataStream& stream, uint64_t offset, uint32_t size, bool* ok) {
    Bytes out(size);
    DataStreamIORequest request;
    request.mpBuffer = out.data();
    request.mSize = size;
    request.mOffset = offset;
    const bool result = stream.Read(request);
    if (ok) *ok = result;
    out.resize(request.mBytesDone);
    return out;
}

uint64_t SizeOf(DataStream& stream) {
    DataStreamInfo info;
    stream.GetInfo(info);
    return info.mSize;
}

int CheckRandomReads(DataStream& stream, const Bytes& image, uint32_t seed, int reads) {
    std::mt19937_64 gen(seed);
    int mismatches = 0;
    for (int r = 0; r < reads; ++r) {
        const uint64_t offset = image.empty() ? gen() % 16 : gen() % (image.size() + 16);
        const uint32_t size = uint32_t(gen() % (r % 4 == 0 ? 200000 : 3000));
        bool ok = false;
        const Bytes got = ReadRange(stream, offset, size, &ok);
        const size_t from = size_t(std::min<uint64_t>(offset, image.size()));
        const size_t to = size_t(std::min<uint64_t>(offset + size, image.size()));
        if (!ok || got != Bytes(image.begin() + from, image.begin() + to)) ++mismatches;
    }
    return mismatches;
}
