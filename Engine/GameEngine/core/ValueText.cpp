#include "core/ValueText.h"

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

void ParseFloatComponents(const char* text, float* components, int n) {
    const char* rest = text ? text : "";
    for (int i = 0; i < n; ++i) {
        components[i] = float(std::atof(rest));
        if (const char* comma = std::strchr(rest, ','))
            rest = comma + 1;
    }
}
