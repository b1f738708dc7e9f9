#include "support/ToneMeasure.h"

#include <cmath>

namespace test {

double Rms(const std::vector<float>& s, int channel, size_t first, size_t frames) {
    double sum = 0;
    for (size_t i = first; i < first + frames; ++i) sum += double(s[2 * i + channel]) * s[2 * i + channel];
    return frames ? std::sqrt(sum / double(frames)) : 0.0;
}

double PeakAbs(const std::vector<float>& s, int channel, size_t first, size_t frames) {
    double peak = 0;
    for (size_t i = first; i < first + frames; ++i) peak = std::fmax(peak, std::fabs(s[2 * i + channel]));
    return peak;
}

double ToneFrequency(const std::vector<float>& s, int channel, size_t first, size_t frames, int rate) {
    // Rising crossings, placed between samples by interpolation.
    double firstCross = -1, lastCross = -1;
    int count = 0;
    for (size_t i = first + 1; i < first + frames; ++i) {
        const float a = s[2 * (i - 1) + channel], b = s[2 * i + channel];
        if (a < 0 && b >= 0) {
            const double at = double(i - 1) + double(-a) / double(b - a);
            if (firstCross < 0) firstCross = at;
            lastCross = at;
            ++count;
        }
    }
    if (count < 2) return 0;
    return double(count - 1) * rate / (lastCross - firstCross);
}

size_t SilentFrom(const std::vector<float>& s) {
    size_t n = s.size() / 2;
    while (n > 0 && s[2 * (n - 1)] == 0.0f && s[2 * (n - 1) + 1] == 0.0f) --n;
    return n;
}

}  // namespace test
