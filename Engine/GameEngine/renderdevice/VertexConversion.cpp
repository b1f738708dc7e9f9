#include "renderdevice/VertexConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using VC = K3VertexComponent;

template <typename T>
T VertexLoad(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void VertexStore(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

float VertexScaled(float v, float divisor, float lo) {
    if (std::isnan(v)) return 0.0f;
    return std::clamp(v / divisor, lo, 1.0f);
}

// floor(v + 0.5) held inside T's range.
template <typename T>
T VertexRounded(float v) {
    if (std::isnan(v)) return 0;
    const double r = std::floor(double(v) + 0.5);
    return T(std::clamp(r, double(std::numeric_limits<T>::min()), double(std::numeric_limits<T>::max())));
}

// One element of the packed type: bits wide, scaled by pos for positive values, neg otherwise.
uint32_t VertexPackElement(float v, float divisor, float pos, float neg, uint32_t mask) {
    const float s = VertexScaled(v, divisor, -1.0f);
    const int32_t q = s > 0.0f ? int32_t(s * pos) : -int32_t(-s * neg);
    return uint32_t(q) & mask;
}

float VertexUnpackElement(uint32_t bits, uint32_t width, float pos, float neg) {
    const uint32_t mask = (1u << width) - 1;
    int32_t q = int32_t(bits & mask);
    if (q & int32_t(1u << (width - 1))) q -= int32_t(1u << width);
    return q > 0 ? float(q) / pos : float(q) / neg;
}

uint64_t VertexAlign4(uint64_t n) { return (n + 3) & ~uint64_t(3); }

} // namespace

bool IsKnownVertexComponentType(int32_t type) { return type >= VC::eVTypeFloat && type <= VC::eVTypeU16; }

uint64_t VertexComponentBytes(int32_t type, uint32_t count) {
    switch (type) {
    case VC::eVTypeFloat: return 4ull * count;
    case VC::eVTypeS8N:
    case VC::eVTypeU8N:
    case VC::eVTypeS8:
    case VC::eVTypeU8: return count;
    case VC::eVTypeS16N:
    case VC::eVTypeU16N:
    case VC::eVTypeS16:
    case VC::eVTypeU16: return 2ull * count;
    case VC::eVTypeN11_11_10: return 4;
    default: return 0;
    }
}

uint32_t VertexComponentValueCount(int32_t type, uint32_t count) {
    return type == VC::eVTypeN11_11_10 ? std::min(count, 3u) : count;
}

void DecodeVertexComponent(int32_t type, uint32_t count, const uint8_t* src, float* out) {
    if (type == VC::eVTypeN11_11_10) {
        // The inverse of the packing below.
        const uint32_t w = VertexLoad<uint32_t>(src);
        const float v[3] = {VertexUnpackElement(w, 11, 1023.0f, 1024.0f), VertexUnpackElement(w >> 11, 11, 1023.0f, 1024.0f),
                            VertexUnpackElement(w >> 22, 10, 511.0f, 512.0f)};
        for (uint32_t i = 0; i < VertexComponentValueCount(type, count); ++i) out[i] = v[i];
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        switch (type) {
        case VC::eVTypeFloat: out[i] = VertexLoad<float>(src + 4 * i); break;
        case VC::eVTypeS8N: out[i] = float(int8_t(src[i])) * (1.0f / 127.0f); break;
        case VC::eVTypeU8N: out[i] = float(src[i]) * (1.0f / 255.0f); break;
        case VC::eVTypeS16N: out[i] = float(VertexLoad<int16_t>(src + 2 * i)) * (1.0f / 32767.0f); break;
        case VC::eVTypeU16N: out[i] = float(VertexLoad<uint16_t>(src + 2 * i)) * (1.0f / 65535.0f); break;
        case VC::eVTypeS8: out[i] = float(int8_t(src[i])); break;
        case VC::eVTypeU8: out[i] = float(src[i]); break;
        case VC::eVTypeS16: out[i] = float(VertexLoad<int16_t>(src + 2 * i)); break;
        case VC::eVTypeU16: out[i] = float(VertexLoad<uint16_t>(src + 2 * i)); break;
        default: out[i] = 0.0f; break;
        }
    }
}

void EncodeVertexComponent(int32_t type, uint32_t count, const float* values, const float* divisors, uint8_t* dst) {
    auto div = [divisors](uint32_t i) { return divisors ? divisors[i] : 1.0f; };
    if (type == VC::eVTypeN11_11_10) {
        float v[3] = {0.0f, 0.0f, 0.0f}, d[3] = {1.0f, 1.0f, 1.0f};
        for (uint32_t i = 0; i < VertexComponentValueCount(type, count); ++i) v[i] = values[i], d[i] = div(i);
        const uint32_t w = VertexPackElement(v[0], d[0], 1023.0f, 1024.0f, 0x7FF) |
                           VertexPackElement(v[1], d[1], 1023.0f, 1024.0f, 0x7FF) << 11 |
                           VertexPackElement(v[2], d[2], 511.0f, 512.0f, 0x3FF) << 22;
        VertexStore(dst, w);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const float v = values[i];
        switch (type) {
        case VC::eVTypeFloat: VertexStore(dst + 4 * i, v); break;
        case VC::eVTypeS8N: dst[i] = uint8_t(int8_t(VertexScaled(v, div(i), -1.0f) * 127.0f)); break;
        case VC::eVTypeU8N: dst[i] = uint8_t(VertexScaled(v, div(i), 0.0f) * 255.0f); break;
        case VC::eVTypeS16N: VertexStore(dst + 2 * i, int16_t(VertexScaled(v, div(i), -1.0f) * 32767.0f)); break;
        case VC::eVTypeU16N: VertexStore(dst + 2 * i, uint16_t(VertexScaled(v, div(i), 0.0f) * 65535.0f)); break;
        case VC::eVTypeS8: dst[i] = uint8_t(VertexRounded<int8_t>(v)); break;
        case VC::eVTypeU8: dst[i] = VertexRounded<uint8_t>(v); break;
        case VC::eVTypeS16: VertexStore(dst + 2 * i, VertexRounded<int16_t>(v)); break;
        case VC::eVTypeU16: VertexStore(dst + 2 * i, VertexRounded<uint16_t>(v)); break;
        default: break;
        }
    }
}

bool IsVertexLayoutInside(const VertexComponentSlots& components, int32_t vertSize) {
    if (vertSize < 0) return false;
    for (int32_t s = 0; s < K3VertexBuffer::kComponentSlots; ++s) {
        const K3VertexComponent& c = components[s];
        if (c.mType == VC::eVTypeNone) continue;
        if (!IsKnownVertexComponentType(c.mType)) return false;
        if (uint64_t(c.mOffset) + VertexComponentBytes(c.mType, c.mCount) > uint64_t(vertSize)) return false;
    }
    return true;
}

bool BuildDeviceVertexLayout(const VertexComponentSlots& stored, int32_t storedVertSize, uint32_t (*support)(uint32_t),
                             DeviceVertexLayout& out) {
    if (!IsVertexLayoutInside(stored, storedVertSize)) return false;
    VertexComponentSlots components = stored;
    int64_t shift[K3VertexBuffer::kComponentSlots] = {};
    int64_t size = storedVertSize;
    bool changed = false;
    for (int32_t s = 0; s < K3VertexBuffer::kComponentSlots; ++s) {
        const K3VertexComponent& c = stored[s];
        if (c.mType == VC::eVTypeNone) continue;
        const int32_t device = int32_t(support(uint32_t(c.mType)));
        if (device == c.mType) continue;
        if (!IsKnownVertexComponentType(device)) return false;
        const int64_t delta = int64_t(VertexAlign4(VertexComponentBytes(device, c.mCount))) -
                              int64_t(VertexAlign4(VertexComponentBytes(c.mType, c.mCount)));
        components[s].mType = device;
        for (int32_t o = 0; o < K3VertexBuffer::kComponentSlots; ++o)
            if (stored[o].mType != VC::eVTypeNone && stored[o].mOffset > c.mOffset) shift[o] += delta;
        size += delta;
        changed = true;
    }
    if (size < 0 || size > std::numeric_limits<int32_t>::max()) return false;
    for (int32_t s = 0; s < K3VertexBuffer::kComponentSlots; ++s) {
        const int64_t offset = int64_t(stored[s].mOffset) + shift[s];
        if (offset < 0 || offset > std::numeric_limits<int32_t>::max()) return false;
        components[s].mOffset = uint32_t(offset);
    }
    out.mComponents = components;
    out.mVertSize = int32_t(size);
    out.mbChanged = changed || size != storedVertSize;
    return true;
}

bool ConvertVertices(uint8_t* dst, const VertexComponentSlots& dstComponents, int32_t dstVertSize, const uint8_t* src,
                     const VertexComponentSlots& srcComponents, int32_t srcVertSize, uint32_t numVerts) {
    if (!IsVertexLayoutInside(dstComponents, dstVertSize) || !IsVertexLayoutInside(srcComponents, srcVertSize))
        return false;
    for (int32_t s = 0; s < K3VertexBuffer::kComponentSlots; ++s) {
        const bool inSrc = srcComponents[s].mType != VC::eVTypeNone, inDst = dstComponents[s].mType != VC::eVTypeNone;
        if (inSrc != inDst || (inSrc && srcComponents[s].mCount != dstComponents[s].mCount)) return false;
    }
    std::vector<float> values, divisors;
    for (int32_t s = 0; s < K3VertexBuffer::kComponentSlots; ++s) {
        const K3VertexComponent& from = srcComponents[s];
        const K3VertexComponent& to = dstComponents[s];
        if (from.mType == VC::eVTypeNone) continue;
        if (from.mType == to.mType) {
            const size_t bytes = size_t(VertexComponentBytes(from.mType, from.mCount));
            for (uint32_t v = 0; v < numVerts; ++v)
                std::memcpy(dst + size_t(v) * size_t(dstVertSize) + to.mOffset,
                            src + size_t(v) * size_t(srcVertSize) + from.mOffset, bytes);
            continue;
        }
        const uint32_t n = std::max(VertexComponentValueCount(from.mType, from.mCount),
                                    VertexComponentValueCount(to.mType, to.mCount));
        values.assign(n, 0.0f);
        divisors.assign(n, 1.0f);
        for (uint32_t v = 0; v < numVerts; ++v) {
            DecodeVertexComponent(from.mType, from.mCount, src + size_t(v) * size_t(srcVertSize) + from.mOffset,
                                  values.data());
            for (uint32_t i = 0; i < n; ++i) divisors[i] = std::max(divisors[i], std::fabs(values[i]));
            EncodeVertexComponent(to.mType, to.mCount, values.data(), divisors.data(),
                                  dst + size_t(v) * size_t(dstVertSize) + to.mOffset);
        }
    }
    return true;
}
