#include "core/ValueText.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

String FormatFloatComponents(const float* components, int n) {
    String out;
    char buf[64];
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            out += ',';
        // "%f" of FLT_MAX is 46 characters; a larger buffer than the text is never needed.
        int len = std::snprintf(buf, sizeof buf, "%f", double(components[i]));
        if (len > 0)
            out.append(buf, size_t(len) < sizeof buf ? size_t(len) : sizeof buf - 1);
    }
    return out;
}

namespace {

// Beyond the float range the narrowing is undefined; saturate to infinity instead.
float ToFloat(double d) {
    if (d > double(FLT_MAX))
        return INFINITY;
    if (d < -double(FLT_MAX))
        return -INFINITY;
    return float(d);
}

}  // namespace

void ParseFloatComponents(const char* text, float* components, int n) {
    const char* rest = text ? text : "";
    for (int i = 0; i < n; ++i) {
        components[i] = ToFloat(std::atof(rest));
        if (const char* comma = std::strchr(rest, ','))
            rest = comma + 1;
    }
}
