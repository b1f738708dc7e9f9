#include "support/ToneMeasure.h"

#include <cmath>
#include <cstdlib>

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

bool HeardInOrderOnce(const std::vector<int16_t>& heard, const std::vector<int16_t>& played, size_t width,
                      int tolerance) {
    const auto same = [&](size_t h, size_t p) {
        for (size_t k = 0; k < width; ++k)
            if (std::abs(int(heard[h + k]) - int(played[p + k])) > tolerance) return false;
        return true;
    };
    // Matching each heard frame with the earliest one left is enough: any order-keeping
    // match would leave no more of played for the frames after it.
    size_t at = 0;
    for (size_t i = 0; i + width <= heard.size(); i += width) {
        while (at + width <= played.size() && !same(i, at)) at += width;
        if (at + width > played.size()) return false;
        at += width;
    }
    return true;
}

}  // namespace test
