#include "PoseEncoder.h"

#include <algorithm>
#include <cstring>

namespace keyenc {

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void PutFloat(std::vector<uint8_t>& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(out, v);
}
void PutRange(std::vector<uint8_t>& out, const Vec3& v) {
    for (float f : v) PutFloat(out, f);
    Put32(out, 0);
}

uint32_t Mask(uint32_t bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u; }

} // namespace

uint32_t PackCode(float v, float min, float scale, uint32_t bits) {
    float unit = scale != 0.0f ? (v - min) / scale : 0.0f;
    unit = std::clamp(unit, 0.0f, 1.0f);
    return uint32_t(unit * float(Mask(bits)));
}

uint32_t PackVector32(const Vec3& v, const Vec3& min, const Vec3& scale) {
    return PackCode(v[0], min[0], scale[0], 10) | PackCode(v[1], min[1], scale[1], 11) << 10 |
           PackCode(v[2], min[2], scale[2], 11) << 21;
}

std::array<uint32_t, 2> PackVector64(const Vec3& v, const Vec3& min, const Vec3& scale) {
    const uint32_t x = PackCode(v[0], min[0], scale[0], 20);
    const uint32_t y = PackCode(v[1], min[1], scale[1], 22);
    const uint32_t z = PackCode(v[2], min[2], scale[2], 22);
    const uint32_t low = (x & 0x3FF) | (y & 0x7FF) << 10 | (z & 0x7FF) << 21;
    const uint32_t high = (x >> 10) | (y >> 11) << 10 | (z >> 11) << 21;
    return {low, high};
}

std::array<uint32_t, 2> PackRotation64(const Quat& q) {
    Vec3 v{std::clamp(q[0], -1.0f, 1.0f), std::clamp(q[1], -1.0f, 1.0f), std::clamp(q[2], -1.0f, 1.0f)};
    if (q[3] < 0.0f)
        for (float& c : v) c = -c;
    return PackVector64(v, {-1, -1, -1}, {2, 2, 2});
}

uint16_t PackVector16(const Vec3& v, const Vec3& min, const Vec3& scale) {
    return uint16_t(PackCode(v[0], min[0], scale[0], 5) | PackCode(v[1], min[1], scale[1], 5) << 5 |
                    PackCode(v[2], min[2], scale[2], 6) << 10);
}

Vec3 UnpackVector32(uint32_t w, const Vec3& min, const Vec3& scale) {
    return {float(double(w & 0x3FF) * scale[0] / 1023.0 + min[0]),
            float(double((w >> 10) & 0x7FF) * scale[1] / 2047.0 + min[1]),
            float(double(w >> 21) * scale[2] / 2047.0 + min[2])};
}

Vec3 UnpackVector64(std::array<uint32_t, 2> w, const Vec3& min, const Vec3& scale) {
    const uint32_t x = (w[0] & 0x3FF) | (w[1] & 0x3FF) << 10;
    const uint32_t y = ((w[0] >> 10) & 0x7FF) | ((w[1] >> 10) & 0x7FF) << 11;
    const uint32_t z = (w[0] >> 21) | (w[1] >> 21) << 11;
    return {float(double(x) * scale[0] / 1048575.0 + min[0]), float(double(y) * scale[1] / 4194303.0 + min[1]),
            float(double(z) * scale[2] / 4194303.0 + min[2])};
}

std::vector<uint8_t> EncodePoseData(const PoseData& p) {
    std::vector<uint8_t> out;
    for (const Vec3* r : {&p.deltaTranslationMin, &p.deltaTranslationScale, &p.deltaRotationMin,
                          &p.deltaRotationScale, &p.keyTranslationMin, &p.keyTranslationScale})
        PutRange(out, *r);
    const uint32_t B = uint32_t(p.bones.size()), F = uint32_t(p.keyframes.size());
    Put32(out, B);
    Put32(out, F + uint32_t(p.deltas.size()));
    Put32(out, F);
    Put32(out, uint32_t(p.runs.size()));
    out.resize(out.size() + 16, 0);
    for (uint64_t name : p.bones) {
        Put32(out, uint32_t(name));
        Put32(out, uint32_t(name >> 32));
    }
    // Lanes missing from a frame (bones past the frame's arrays) hold the identity.
    auto t = [](const PoseFrame& f, size_t i) { return i < f.t.size() ? f.t[i] : Vec3{}; };
    auto r = [](const PoseFrame& f, size_t i) { return i < f.r.size() ? f.r[i] : Quat{0, 0, 0, 1}; };
    for (const PoseFrame& f : p.keyframes)
        for (uint32_t g = 0; g < B / 4; ++g) {
            std::array<uint32_t, 2> tw[4], rw[4];
            for (uint32_t l = 0; l < 4; ++l) {
                tw[l] = PackVector64(t(f, 4 * g + l), p.keyTranslationMin, p.keyTranslationScale);
                rw[l] = PackRotation64(r(f, 4 * g + l));
            }
            for (int half = 0; half < 2; ++half)
                for (uint32_t l = 0; l < 4; ++l) Put32(out, tw[l][half]);
            for (int half = 0; half < 2; ++half)
                for (uint32_t l = 0; l < 4; ++l) Put32(out, rw[l][half]);
        }
    for (const PoseFrame& f : p.deltas)
        for (uint32_t g = 0; g < B / 4; ++g) {
            for (uint32_t l = 0; l < 4; ++l)
                Put32(out, PackVector32(t(f, 4 * g + l), p.deltaTranslationMin, p.deltaTranslationScale));
            for (uint32_t l = 0; l < 4; ++l) {
                const Quat q = r(f, 4 * g + l);
                Put32(out, PackVector32({q[0], q[1], q[2]}, p.deltaRotationMin, p.deltaRotationScale));
            }
        }
    for (float time : p.times) PutFloat(out, time);
    for (int32_t run : p.runs) Put32(out, uint32_t(run));
    return out;
}

std::vector<uint8_t> PoseValueRecord(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    Put32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

uint32_t PoseKeyDataBytes(uint32_t dataSize) { return (dataSize + 31u) & ~31u; }

} // namespace keyenc
