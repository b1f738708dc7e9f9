#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/Quaternion.h"

namespace {

// The bound stated in docs/quaternion-compression.md: 4-D distance between the
// unpacked quaternion and the normalised input with w made non-negative.
constexpr float kRoundTripBound = 4.2e-3f;

Quaternion Canonical(Quaternion q) {
    q.Normalize();
    return q.w < 0.0f ? -q : q;
}

float Distance(const Quaternion& a, const Quaternion& b) { return std::sqrt((a - b).LengthSquared()); }

}  // namespace

TEST(QuaternionCompression, RoundTripStaysWithinTheStatedBound) {
    std::mt19937 rng(1234);
    std::normal_distribution<float> n(0.0f, 1.0f);
    float worst = 0.0f;
    for (int i = 0; i < 200000; ++i) {
        Quaternion q{n(rng), n(rng), n(rng), n(rng)};
        // Every tenth sample is a small rotation, where the w field is coarsest.
        if (i % 10 == 0)
            q.w = 50.0f * std::fabs(q.w) + 1.0f;
        const Quaternion back = Quaternion::Decompress32(Quaternion::Compress32(q));
        const float d = Distance(back, Canonical(q));
        worst = std::max(worst, d);
        ASSERT_LE(d, kRoundTripBound) << q.x << "," << q.y << "," << q.z << "," << q.w;
        ASSERT_NEAR(back.LengthSquared(), 1.0f, 1e-5f);
    }
    RecordProperty("worst_distance", std::to_string(worst));
}

TEST(QuaternionCompression, KnownCodes) {
    // The identity packs to 0; a half turn about +X uses the top of the w field and
    // the grid corner (510, 0, 0), the last index.
    EXPECT_EQ(Quaternion::Compress32(Quaternion()), 0u);
    const uint32_t halfTurnX = (130815u << 14) | (2047u << 3);
    EXPECT_EQ(Quaternion::Compress32({1, 0, 0, 0}), halfTurnX);
    EXPECT_EQ(Quaternion::Decompress32(halfTurnX), Quaternion(1, 0, 0, 0));
    // Signs of x, y, z in bits 0..2; w < 0 is flipped first.
    EXPECT_EQ(Quaternion::Compress32({-1, 0, 0, 0}) & 7u, 1u);
    EXPECT_EQ(Quaternion::Compress32({0, -1, 0, 0}) & 7u, 2u);
    EXPECT_EQ(Quaternion::Compress32({0, 0, -1, 0}) & 7u, 4u);
    EXPECT_EQ(Quaternion::Compress32({0.5f, 0.5f, 0.5f, -0.5f}), Quaternion::Compress32({-0.5f, -0.5f, -0.5f, 0.5f}));
    // The input is normalised first.
    EXPECT_EQ(Quaternion::Compress32({0, 3, 0, 4}), Quaternion::Compress32({0, 0.6f, 0, 0.8f}));
}

TEST(QuaternionCompression, UnusableInputAndCodesGiveIdentity) {
    // A w field of 0 unpacks to the identity whatever the other bits say.
    for (uint32_t code : {0u, 7u, 0xFFFFC007u, 0x12340000u})
        EXPECT_EQ(Quaternion::Decompress32(code), Quaternion()) << std::hex << code;
    // Direction indices past the grid are never written; they unpack to the identity.
    EXPECT_EQ(Quaternion::Decompress32((130816u << 14) | (100u << 3)), Quaternion());
    EXPECT_EQ(Quaternion::Decompress32(0xFFFFFFF8u), Quaternion());
    // Zero, NaN and infinite input pack as the identity.
    const float nan = std::nanf(""), inf = INFINITY;
    for (const Quaternion& q : {Quaternion(0, 0, 0, 0), Quaternion(nan, 0, 0, 1), Quaternion(0, inf, 0, 1)})
        EXPECT_EQ(Quaternion::Compress32(q), 0u);
}
