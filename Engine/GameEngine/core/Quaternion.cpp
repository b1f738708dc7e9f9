#include "core/Quaternion.h"

#include <algorithm>
#include <cmath>

#include "core/ValueText.h"

const Quaternion Quaternion::Identity{0.0f, 0.0f, 0.0f, 1.0f};

void Quaternion::Normalize() {
    float len2 = LengthSquared();
    if (len2 - 1e-20f < 0.0f) {
        *this = Identity;
        return;
    }
    *this = *this * (1.0f / std::sqrt(len2));
}

void Quaternion::SetEuler(float ex, float ey, float ez) {
    const float cx = std::cos(ex * 0.5f), sx = std::sin(ex * 0.5f);
    const float cy = std::cos(ey * 0.5f), sy = std::sin(ey * 0.5f);
    const float cz = std::cos(ez * 0.5f), sz = std::sin(ez * 0.5f);
    w = cz * cy * cx + sz * sy * sx;
    x = cz * cy * sx - sz * sy * cx;
    y = sy * cx * cz + cy * sx * sz;
    z = cy * cx * sz - sy * sx * cz;
    float len2 = LengthSquared();
    if (len2 < 1e-20f)
        *this = Identity;
    else
        *this = *this * (1.0f / std::sqrt(len2));
}

void Quaternion::GetEuler(float& ex, float& ey, float& ez) const {
    ey = std::asin(std::clamp(2.0f * (w * y - x * z), -1.0f, 1.0f));
    if (std::fabs(std::cos(ey)) > 1e-6f) {
        ex = std::atan2(2.0f * (w * x + y * z), 1.0f - 2.0f * (x * x + y * y));
        ez = std::atan2(2.0f * (w * z + x * y), 1.0f - 2.0f * (y * y + z * z));
    } else {
        // Gimbal lock: only ex - ez (north pole) or ex + ez (south pole) is defined,
        // and all of it goes into ex. The term's sign flips at the south pole, or the
        // angles would no longer rebuild the rotation.
        const float t = 2.0f * (x * y - w * z);
        ex = std::atan2(ey > 0.0f ? t : -t, 1.0f - 2.0f * (x * x + z * z));
        ez = 0.0f;
    }
}

void Quaternion::SetDirection(const Vector3& d) {
    float len = d.Length();
    if (!(len >= 0.999999f && len <= 1.000001f))
        return;
    // A unit direction may carry |d.y| a hair above 1; asin would give NaN.
    SetEuler(-std::asin(std::clamp(d.y, -1.0f, 1.0f)), std::atan2(d.x, d.z), 0.0f);
}

void Quaternion::SetAxisAngle(const Vector3& axis, float angle) {
    float s = std::sin(angle * 0.5f);
    *this = {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
    Normalize();
}

void Quaternion::Slerp(const Quaternion& other, float t, Quaternion& out) const {
    QuaternionSlerpTrig(out, *this, other, t);
}

Quaternion& QuaternionSlerpTrig(Quaternion& out, const Quaternion& q0, const Quaternion& q1, float t) {
    const Quaternion from = q0;
    Quaternion to = q1;
    float c = Dot(from, to);
    if (c < 0.0f) {
        c = -c;
        to = -to;
    }
    float w0 = 1.0f - t, w1 = t;
    if (1.0f - c > 1e-6f) {
        float theta = std::acos(c);
        float s = std::sin(theta);
        w0 = std::sin((1.0f - t) * theta) / s;
        w1 = std::sin(t * theta) / s;
    }
    out = from * w0 + to * w1;
    return out;
}

Vector3& QuaternionRotateVector(Vector3& out, const Vector3& v, const Quaternion& q) {
    const Vector3 u{q.x, q.y, q.z};
    const Vector3 t = 2.0f * Cross(u, v);
    out = v + q.w * t + Cross(u, t);
    return out;
}

Vector3 QuaternionRotateVector(const Vector3& v, const Quaternion& q) {
    Vector3 out;
    return QuaternionRotateVector(out, v, q);
}

// ---- 32-bit packing -------------------------------------------------------------------

namespace {

constexpr int kGridSteps = 510;     // steps along each 90-degree edge of the octant
constexpr float kWScale = 2047.0f;  // sqrt(1 - w) in 11 bits

// Grid points (i, j, k) with i + j + k = kGridSteps, stored row by row of i.
constexpr uint32_t RowOffset(uint32_t i) { return i * (kGridSteps + 1) - i * (i - 1) / 2; }
constexpr uint32_t kGridPoints = RowOffset(kGridSteps) + 1;  // 130816 < 2^18
static_assert(kGridPoints <= (1u << 18));

uint32_t GridIndex(float ax, float ay, float az) {
    const float sum = ax + ay + az;
    if (!(sum > 0.0f))
        return 0;
    const float exact[3] = {ax / sum * kGridSteps, ay / sum * kGridSteps, az / sum * kGridSteps};
    int n[3];
    for (int c = 0; c < 3; ++c)
        n[c] = int(std::lround(exact[c]));
    // Rounding each coordinate can leave the point one step off the plane; move the
    // coordinate whose rounding went furthest in the offending direction.
    int total = n[0] + n[1] + n[2];
    while (total != kGridSteps) {
        const int dir = total > kGridSteps ? -1 : 1;
        int best = -1;
        float bestErr = 0.0f;
        for (int c = 0; c < 3; ++c) {
            float err = (float(n[c]) - exact[c]) * float(-dir);
            if (n[c] + dir < 0 || n[c] + dir > kGridSteps)
                continue;
            if (best < 0 || err > bestErr) {
                best = c;
                bestErr = err;
            }
        }
        n[best] += dir;
        total += dir;
    }
    return RowOffset(uint32_t(n[0])) + uint32_t(n[1]);
}

bool GridPoint(uint32_t index, float& gx, float& gy, float& gz) {
    if (index >= kGridPoints)
        return false;
    // Row i starts at RowOffset(i); solve the quadratic, then settle rounding.
    const double b = 2.0 * kGridSteps + 3.0;
    int i = int((b - std::sqrt(b * b - 8.0 * double(index))) / 2.0);
    i = std::clamp(i, 0, kGridSteps);
    while (i > 0 && RowOffset(uint32_t(i)) > index)
        --i;
    while (i < kGridSteps && RowOffset(uint32_t(i + 1)) <= index)
        ++i;
    const int j = int(index - RowOffset(uint32_t(i)));
    gx = float(i);
    gy = float(j);
    gz = float(kGridSteps - i - j);
    return true;
}

}  // namespace

uint32_t Quaternion::Compress32(const Quaternion& in) {
    const float len2 = in.LengthSquared();
    if (!std::isfinite(len2) || len2 - 1e-20f < 0.0f)
        return 0;
    Quaternion q = in * (1.0f / std::sqrt(len2));
    if (q.w < 0.0f)
        q = -q;
    uint32_t code = 0;
    if (q.x < 0.0f) code |= 1u;
    if (q.y < 0.0f) code |= 2u;
    if (q.z < 0.0f) code |= 4u;
    const float s = std::sqrt(std::max(0.0f, 1.0f - q.w));
    const uint32_t wField = std::min(uint32_t(s * kWScale), 2047u);
    code |= wField << 3;
    code |= GridIndex(std::fabs(q.x), std::fabs(q.y), std::fabs(q.z)) << 14;
    return code;
}

Quaternion Quaternion::Decompress32(uint32_t code) {
    const uint32_t wField = (code >> 3) & 0x7FFu;
    float gx, gy, gz;
    if (wField == 0 || !GridPoint(code >> 14, gx, gy, gz))
        return Identity;
    // The field holds the integer part, so decode at the middle of its interval; the
    // top value is only reached by w = 0 exactly.
    const float s = wField == 2047u ? 1.0f : (float(wField) + 0.5f) / kWScale;
    const float w = 1.0f - s * s;
    const float vlen = std::sqrt(std::max(0.0f, 1.0f - w * w));
    const float scale = vlen / std::sqrt(gx * gx + gy * gy + gz * gz);
    Quaternion q{gx * scale, gy * scale, gz * scale, w};
    if (code & 1u) q.x = -q.x;
    if (code & 2u) q.y = -q.y;
    if (code & 4u) q.z = -q.z;
    return q;
}

// ---- text and equivalence -------------------------------------------------------------

bool ValueToString(const Quaternion& q, String& out) {
    const float c[4] = {q.x, q.y, q.z, q.w};
    out = FormatFloatComponents(c, 4);
    return true;
}

bool ValueFromString(const char* text, Quaternion& out) {
    float c[4];
    ParseFloatComponents(text, c, 4);
    out = {c[0], c[1], c[2], c[3]};
    return true;
}

bool ValueEquivalent(const Quaternion& a, const Quaternion& b) { return a == b; }
