#pragma once
// The writer of compressed skeleton-pose data, for tests only: the packings of vectors and
// rotations into 16, 32 and 64 bits (clamp (v - min)/scale to [0, 1], multiply by 2^n - 1,
// truncate; the 64-bit rotation clamps x, y, z to [-1, 1] and negates them when w < 0),
// the pose-data layout, and the share of the key-data block a pose value takes.
#include <array>
#include <cstdint>
#include <vector>

namespace keyenc {

using Vec3 = std::array<float, 3>;
using Quat = std::array<float, 4>; // x, y, z, w

uint32_t PackCode(float v, float min, float scale, uint32_t bits);
// x bits 0-9, y 10-20, z 21-31.
uint32_t PackVector32(const Vec3& v, const Vec3& min, const Vec3& scale);
// x 20, y 22, z 22 bits: the low 10/11/11 bits of each code in the first word, the high
// ones in the second, at the same positions.
std::array<uint32_t, 2> PackVector64(const Vec3& v, const Vec3& min, const Vec3& scale);
// x, y, z with minimum -1 and scale 2, negated when w < 0.
std::array<uint32_t, 2> PackRotation64(const Quat& q);
// x 5, y 5, z 6 bits.
uint16_t PackVector16(const Vec3& v, const Vec3& min, const Vec3& scale);

// The decodes of the packings above, in double precision (to compare within one step).
Vec3 UnpackVector32(uint32_t word, const Vec3& min, const Vec3& scale);
Vec3 UnpackVector64(std::array<uint32_t, 2> words, const Vec3& min, const Vec3& scale);

// One pose of every bone: translations and rotations (a delta frame's rotation is the
// delta, its w rebuilt on decode).
struct PoseFrame {
    std::vector<Vec3> t;
    std::vector<Quat> r;
};

struct PoseData {
    std::vector<uint64_t> bones; // bone-name Symbol values; B is their count
    Vec3 deltaTranslationMin{}, deltaTranslationScale{1, 1, 1};
    Vec3 deltaRotationMin{}, deltaRotationScale{1, 1, 1};
    Vec3 keyTranslationMin{}, keyTranslationScale{1, 1, 1};
    std::vector<PoseFrame> keyframes; // F
    std::vector<PoseFrame> deltas;    // N - F
    std::vector<float> times;         // N
    std::vector<int32_t> runs;        // R
};

// The S bytes of pose data.
std::vector<uint8_t> EncodePoseData(const PoseData& pose);
// The stored value: S (u32) then the data.
std::vector<uint8_t> PoseValueRecord(const std::vector<uint8_t>& data);
// The bytes a pose value of S data bytes takes in the key-data total: S rounded up to 32.
uint32_t PoseKeyDataBytes(uint32_t dataSize);

} // namespace keyenc
