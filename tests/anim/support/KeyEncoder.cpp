#include "anim/support/KeyEncoder.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace keyenc {

uint32_t QuantizeRange(float v, uint32_t bits, float min, float max) {
    const double mask = double((uint64_t(1) << bits) - 1u);
    if (max == min) return 0;
    double start = std::trunc(mask * (double(v) - min) / (double(max) - min));
    start = std::clamp(start, 0.0, mask);
    uint32_t code = uint32_t(start);
    while (code < mask && float(double(min) + code * (double(max) - min) / mask) < v) ++code;
    return code;
}

uint32_t QuantizeUnit(float v, uint32_t bits, float max) { return QuantizeRange(v, bits, 0.0f, max); }

std::vector<uint8_t> WithByteCount(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out;
    if (bytes.size() < 255) {
        out.push_back(uint8_t(bytes.size()));
    } else {
        out = {255, uint8_t(bytes.size()), uint8_t(bytes.size() >> 8)};
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

std::vector<uint8_t> EncodeKeyTimes(const std::vector<float>& times) {
    BitWriter w;
    // W_D 1, W_K 1 (each block one key), W_R 0, I 7 (float ranges).
    w.WriteBits(1, 3).WriteBits(0, 3).WriteBits(0, 4).WriteBits(7, 3);
    float current = -1.0f / 30.0f;
    for (float t : times) {
        const float step = t - current;
        w.WriteBits(0, 1); // unsigned steps
        if (step > 0.0f) {
            w.WriteBits(1, 1).WriteBits(1, 1).WriteFloat(step).WriteBits(1, 1);
            current += step;
        } else {
            w.WriteBits(0, 1).WriteBits(1, 1);
        }
    }
    return WithByteCount(w.Bytes());
}

namespace {

constexpr uint32_t kCodeBits = 16;
constexpr double kMask = 65535.0;

// A block of one element's worth of components: float range, 16-bit widths where the
// delta is not zero.
struct DeltaCodes {
    float range = 0.0f;
    uint8_t widths[7] = {};
    uint32_t codes[7] = {};
};

DeltaCodes Quantize(const double* d, uint32_t n) {
    DeltaCodes q;
    double r = 0.0;
    for (uint32_t i = 0; i < n; ++i) r = std::max(r, std::fabs(d[i]));
    q.range = float(r);
    for (uint32_t i = 0; i < n; ++i) {
        if (d[i] == 0.0 || q.range == 0.0f) continue;
        q.widths[i] = kCodeBits;
        q.codes[i] = uint32_t(std::lround((d[i] + q.range) / (2.0 * q.range) * kMask));
    }
    return q;
}

double Dequantized(const DeltaCodes& q, uint32_t i) {
    return q.widths[i] ? double(q.codes[i]) / kMask * 2.0 * q.range - q.range : 0.0;
}

// Vertex header: W_R 0, widths 5 bits, W_N 4 (runs of up to 15), range 0..1.
void VertexHeader(BitWriter& w, uint32_t widthFields) {
    w.WriteBits(0, 4);
    for (uint32_t i = 0; i < widthFields; ++i) w.WriteBits(5, 3);
    w.WriteBits(4, 4).WriteFloat(0.0f).WriteFloat(1.0f);
}

void VertexBlock(BitWriter& w, const DeltaCodes& q, uint32_t components) {
    w.WriteBits(0, 1).WriteFloat(q.range);
    for (uint32_t i = 0; i < components; ++i) w.WriteBits(q.widths[i], 5);
    w.WriteBits(1, 4);
}

void Codes(BitWriter& w, const DeltaCodes& q, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) w.WriteBits(q.codes[i], q.widths[i]);
}

} // namespace

// One element per block keeps each element's range its own.
BitWriter EncodeVertexPositionChain(const std::vector<Element>& elements) {
    BitWriter w;
    VertexHeader(w, 3);
    double previous[3] = {0, 0, 0};
    for (const Element& e : elements) {
        const double d[3] = {e[0] - previous[0], e[1] - previous[1], e[2] - previous[2]};
        const DeltaCodes q = Quantize(d, 3);
        VertexBlock(w, q, 3);
        w.WriteBits(0, 1);
        Codes(w, q, 3);
        for (uint32_t i = 0; i < 3; ++i) previous[i] += Dequantized(q, i);
    }
    return w;
}

BitWriter EncodeVertexNormalChain(const std::vector<Element>& directions) {
    BitWriter w;
    VertexHeader(w, 2);
    double angles[2] = {0, 0};
    for (const Element& e : directions) {
        const double target[2] = {std::atan2(double(e[1]), double(e[0])), std::acos(std::clamp(double(e[2]), -1.0, 1.0))};
        const double d[2] = {target[0] - angles[0], target[1] - angles[1]};
        const DeltaCodes q = Quantize(d, 2);
        VertexBlock(w, q, 2);
        Codes(w, q, 2);
        for (uint32_t i = 0; i < 2; ++i) angles[i] += Dequantized(q, i);
    }
    return w;
}

BitWriter EncodeVertexOffsets(const std::vector<Element>& elements, const std::vector<Element>& base, bool normals) {
    BitWriter w;
    VertexHeader(w, 3);
    Element lastBase = {0, 0, 0};
    for (size_t k = 0; k < elements.size(); ++k) {
        const Element& b = base[k];
        const double d[3] = {double(elements[k][0]) - b[0], double(elements[k][1]) - b[1], double(elements[k][2]) - b[2]};
        const DeltaCodes q = Quantize(d, 3);
        VertexBlock(w, q, 3);
        const float dx = b[0] - lastBase[0], dy = b[1] - lastBase[1], dz = b[2] - lastBase[2];
        if (normals || dx * dx + dy * dy + dz * dz >= 1e-8f) {
            Codes(w, q, 3);
            lastBase = b;
        }
    }
    return w;
}

namespace {

void NormaliseRotation(double* c) {
    const double length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3]);
    if (length * length < 1e-20) {
        c[0] = c[1] = c[2] = 0.0, c[3] = 1.0;
        return;
    }
    for (int i = 0; i < 4; ++i) c[i] /= length;
}

// Encodes (w non-null) or only simulates the decoder; the decoded keys.
std::vector<PackedKey> Pack(BitWriter* w, uint32_t components, const std::vector<PackedKey>& keys,
                            const std::vector<uint8_t>& tangentCodes, uint8_t defaultTangent) {
    const bool rotation = components != 3;
    if (w) {
        w->WriteBits(uint32_t(keys.size()), 14);
        for (uint32_t i = 0; i < components; ++i) w->WriteBits(5, 3);      // width fields of 5 bits
        w->WriteBits(0, 4).WriteBits(15, 4).WriteBits(0, 3);                 // WR 0, float ranges, WK 1
        w->WriteBits(defaultTangent, 2).WriteBits(tangentCodes.empty() ? 0 : 1, 1);
    }
    double previous[7] = {0, 0, 0, rotation ? 1.0 : 0.0, 0, 0, 0};
    std::vector<PackedKey> decoded;
    for (size_t k = 0; k < keys.size(); ++k) {
        double d[7];
        for (uint32_t i = 0; i < components; ++i) d[i] = double(keys[k][i]) - previous[i];
        const DeltaCodes q = Quantize(d, components);
        if (w) {
            w->WriteBits(0, 1); // not accumulated
            for (uint32_t i = 0; i < components; ++i) w->WriteBits(q.widths[i], 5);
            w->WriteBits(1, 1); // one key per block
            bool any = false;
            for (uint32_t i = 0; i < components; ++i) any = any || q.widths[i];
            if (any) w->WriteFloat(q.range);
            if (!tangentCodes.empty()) w->WriteBits(tangentCodes[k], 2);
            Codes(*w, q, components);
        }
        for (uint32_t i = 0; i < components; ++i) previous[i] += Dequantized(q, i);
        if (rotation) NormaliseRotation(previous);
        PackedKey out{};
        for (uint32_t i = 0; i < components; ++i) out[i] = float(previous[i]);
        decoded.push_back(out);
    }
    return decoded;
}

} // namespace

std::vector<uint8_t> EncodePackedValues(uint32_t components, const std::vector<PackedKey>& keys,
                                        const std::vector<uint8_t>& tangentCodes, uint8_t defaultTangent) {
    BitWriter w;
    Pack(&w, components, keys, tangentCodes, defaultTangent);
    return w.Bytes();
}

std::vector<PackedKey> DecodedPackedValues(uint32_t components, const std::vector<PackedKey>& keys) {
    return Pack(nullptr, components, keys, {}, 1);
}

std::vector<uint8_t> PackedRecord(const std::vector<uint8_t>& valueBits, const std::vector<float>& times) {
    std::vector<uint8_t> out = WithByteCount(valueBits);
    const std::vector<uint8_t> stored = EncodeKeyTimes(times);
    out.insert(out.end(), stored.begin(), stored.end());
    return out;
}

std::vector<uint8_t> EncodePhonemeValues(const std::vector<PhonemeCode>& keys) {
    BitWriter w;
    w.WriteBits(uint32_t(keys.size()), 14);
    for (int i = 0; i < 4; ++i) w.WriteBits(5, 3); // width fields of 5 bits
    w.WriteBits(0, 3).WriteBits(4, 3);             // one key per block, 4-bit indices
    for (const PhonemeCode& k : keys) {
        const float range = std::max({k.fadeIn, k.hold, k.fadeOut, 1e-6f});
        for (int i = 0; i < 4; ++i) w.WriteBits(kCodeBits, 5);
        w.WriteBits(1, 1).WriteFloat(range).WriteBits(k.index, 4);
        for (float v : {k.fadeIn / range, k.hold / range, k.fadeOut / range, k.target})
            w.WriteBits(uint32_t(std::lround(double(v) * kMask)), kCodeBits);
    }
    return w.Bytes();
}

std::vector<uint8_t> VertexTrackRecord(const std::vector<std::vector<Element>>& keys, bool normals,
                                       const std::vector<float>& times) {
    BitWriter w;
    for (size_t k = 0; k < keys.size(); ++k) {
        if (k == 0) w.Append(normals ? EncodeVertexNormalChain(keys[0]) : EncodeVertexPositionChain(keys[0]));
        else w.Append(EncodeVertexOffsets(keys[k], keys[k - 1], normals));
    }
    const std::vector<uint8_t>& bytes = w.Bytes();
    const uint16_t n = uint16_t(keys.size()), v = uint16_t(keys.empty() ? 0 : keys[0].size());
    std::vector<uint8_t> out = {uint8_t(bytes.size()), uint8_t(bytes.size() >> 8)};
    out.insert(out.end(), bytes.begin(), bytes.end());
    for (uint16_t x : {n, v}) out.insert(out.end(), {uint8_t(x), uint8_t(x >> 8)});
    const std::vector<uint8_t> stored = EncodeKeyTimes(times);
    out.insert(out.end(), stored.begin(), stored.end());
    return out;
}

std::vector<uint8_t> VertexTrackOfFreeSamples(bool normals, uint16_t keys, uint16_t vertices) {
    BitWriter w;
    auto stream = [&](uint32_t components, bool repeatBits) {
        w.WriteBits(0, 4);
        for (uint32_t i = 0; i < components; ++i) w.WriteBits(0, 3);
        w.WriteBits(15, 4).WriteFloat(0.0f).WriteFloat(1.0f);
        for (uint32_t done = 0; done < vertices;) {
            const uint32_t run = std::min<uint32_t>(vertices - done, 32767);
            w.WriteBits(1, 1).WriteBits(run, 15); // a coded range of 0 bits, widths of 0 bits
            if (repeatBits)
                for (uint32_t i = 0; i < run; ++i) w.WriteBits(1, 1);
            done += run;
        }
    };
    stream(normals ? 2 : 3, !normals);
    for (uint16_t k = 1; k < keys; ++k) stream(3, false);
    std::vector<float> times;
    for (uint16_t k = 0; k < keys; ++k) times.push_back(float(k));
    const std::vector<uint8_t>& bytes = w.Bytes();
    std::vector<uint8_t> out = {uint8_t(bytes.size()), uint8_t(bytes.size() >> 8)};
    out.insert(out.end(), bytes.begin(), bytes.end());
    for (uint16_t x : {keys, vertices}) out.insert(out.end(), {uint8_t(x), uint8_t(x >> 8)});
    const std::vector<uint8_t> stored = keyenc::EncodeKeyTimes(times);
    out.insert(out.end(), stored.begin(), stored.end());
    return out;
}


} // namespace keyenc
