#include "core/Polar.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "core/EngineConsole.h"
#include "core/Quaternion.h"
#include "core/ValueText.h"

Vector3 Polar::ToVector3() const {
    Quaternion pitch, yaw;
    pitch.SetAxisAngle(Vector3::Left, mPhi);
    yaw.SetAxisAngle(Vector3::Up, mTheta);
    return QuaternionRotateVector(QuaternionRotateVector(Vector3{0.0f, 0.0f, mR}, pitch), yaw);
}

void Polar::FromVector3(const Vector3& v) {
    const float r = SafeLength(v.LengthSquared());
    mR = r;
    mTheta = float(std::atan2(double(v.x / r), double(v.z / r)));
    // Rounding can put |y / r| a hair above 1, where asin has no value.
    mPhi = -std::asin(std::clamp(v.y / r, -1.0f, 1.0f));
}

bool ValueToString(const Polar& p, String& out) {
    const float c[3] = {p.mR, p.mTheta, p.mPhi};
    out = FormatFloatComponents(c, 3);
    return true;
}

bool ValueFromString(const char* text, Polar& out) {
    float c[3];
    ParseFloatComponents(text, c, 3);
    out = {c[0], c[1], c[2]};
    return true;
}

bool ValueEquivalent(const Polar& a, const Polar& b) {
    auto near = [](float mine, float other) { return other >= mine - 1e-6f && other <= mine + 1e-6f; };
    return near(a.mR, b.mR) && near(a.mTheta, b.mTheta) && near(a.mPhi, b.mPhi);
}

Vector3 PolarToVector3(float azimuth, float inclination) {
    const float si = std::sin(inclination);
    return {std::cos(azimuth) * si, std::sin(azimuth) * si, std::cos(inclination)};
}

void Vector3ToPolar(const Vector3& v, float& azimuth, float& inclination) {
    if (std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z)) {
        static std::atomic<int> reports{0};
        if (reports.fetch_add(1, std::memory_order_relaxed) < 50)
            ConsolePrintf("Vector3ToPolar: vector (%f, %f, %f) is not a number\n", double(v.x), double(v.y),
                          double(v.z));
        azimuth = 0.0f;
        inclination = 0.0f;
        return;
    }
    azimuth = (v.x == 0.0f && v.y == 0.0f) ? 0.0f : std::atan2(v.y, v.x);
    if (v.z >= 1.0f)
        inclination = 0.0f;
    else if (v.z <= -1.0f)
        inclination = std::numbers::pi_v<float>;
    else
        inclination = std::acos(v.z);
}
