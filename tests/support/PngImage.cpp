#include "support/PngImage.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace test {

namespace {

void PutBigEndian32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    PutBigEndian32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

uint32_t GetBigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

bool PngFail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

// Undoes one row's filter in place against the row above (zeros for the first row).
bool Unfilter(uint8_t type, uint8_t* row, const uint8_t* above, size_t size, size_t pixel) {
    for (size_t i = 0; i < size; ++i) {
        const int a = i >= pixel ? row[i - pixel] : 0, b = above[i], c = i >= pixel ? above[i - pixel] : 0;
        int add = 0;
        switch (type) {
        case 0: break;
        case 1: add = a; break;
        case 2: add = b; break;
        case 3: add = (a + b) / 2; break;
        case 4: {
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            break;
        }
        default: return false;
        }
        row[i] = uint8_t(row[i] + add);
    }
    return true;
}

} // namespace

bool ReadPng(const std::string& path, uint32_t& width, uint32_t& height, std::vector<uint8_t>& rgba, std::string* why) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return PngFail(why, "the file does not open");
    std::vector<uint8_t> file;
    uint8_t buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) file.insert(file.end(), buffer, buffer + n);
    std::fclose(f);
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) return PngFail(why, "no PNG signature");
    std::vector<uint8_t> packed;
    size_t channels = 0;
    bool header = false;
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = GetBigEndian32(&file[at]);
        if (length > file.size() - at - 12) return PngFail(why, "a chunk runs past the end");
        const uint8_t* type = &file[at + 4];
        const uint8_t* data = &file[at + 8];
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (length != 13) return PngFail(why, "a damaged header");
            width = GetBigEndian32(data), height = GetBigEndian32(data + 4);
            if (data[8] != 8 || (data[9] != 6 && data[9] != 2) || data[12] != 0)
                return PngFail(why, "not 8-bit RGBA or RGB without interlacing");
            if (width == 0 || height == 0 || width > 16384 || height > 16384) return PngFail(why, "a bad size");
            channels = data[9] == 6 ? 4 : 3;
            header = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            packed.insert(packed.end(), data, data + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        at += size_t(length) + 12;
    }
    if (!header) return PngFail(why, "no header");
    const size_t stride = size_t(width) * channels;
    std::vector<uint8_t> raw((stride + 1) * height);
    uLongf rawSize = uLongf(raw.size());
    if (uncompress(raw.data(), &rawSize, packed.data(), uLong(packed.size())) != Z_OK || rawSize != raw.size())
        return PngFail(why, "the pixel data does not inflate to the picture's size");
    std::vector<uint8_t> zeros(stride, 0);
    rgba.assign(size_t(width) * height * 4, 255);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = &raw[y * (stride + 1) + 1];
        const uint8_t* above = y ? &raw[(y - 1) * (stride + 1) + 1] : zeros.data();
        if (!Unfilter(row[-1], row, above, stride, channels)) return PngFail(why, "an unknown row filter");
        for (uint32_t x = 0; x < width; ++x)
            for (size_t c = 0; c < channels; ++c) rgba[(size_t(y) * width + x) * 4 + c] = row[x * channels + c];
    }
    return true;
}

bool WritePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
    if (rgba.size() != size_t(width) * height * 4) return false;
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0); // no filter
        raw.insert(raw.end(), rgba.begin() + size_t(y) * width * 4, rgba.begin() + size_t(y + 1) * width * 4);
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6) != Z_OK) return false;
    packed.resize(packedSize);
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBigEndian32(header, width);
    PutBigEndian32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA, deflate, no filter, no interlace
    Chunk(file, "IHDR", header);
    Chunk(file, "IDAT", packed);
    Chunk(file, "IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace test
