#pragma once
// PNG files of 8-bit RGBA pictures (zlib's deflate), for the images a failed picture
// test leaves beside its output.
#include <cstdint>
#include <string>
#include <vector>

namespace test {

// rgba: width * height * 4 bytes, top row first. False when the file cannot be written.
bool WritePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);

// Reads an 8-bit RGBA or RGB, non-interlaced PNG (any row filters) into rgba (top row first,
// alpha 255 for RGB). False, with why, for anything else or a damaged file.
bool ReadPng(const std::string& path, uint32_t& width, uint32_t& height, std::vector<uint8_t>& rgba,
             std::string* why = nullptr);

} // namespace test
