// Writing frames out: PNG (libpng), binary PPM, and the raw little-endian RGB565 frame.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pocket3d::tools {

// Each returns an empty string on success, otherwise why the file could not be written.
std::string write_png(const std::string& path, std::span<const std::uint16_t> rgb565, int width, int height);
std::string write_ppm(const std::string& path, std::span<const std::uint16_t> rgb565, int width, int height);
std::string write_rgb565(const std::string& path, std::span<const std::uint16_t> rgb565);
std::string write_bytes(const std::string& path, std::span<const std::uint8_t> bytes);

// By the file's ending, in any case (X.PNG too): .png, .ppm or .rgb565; anything else is refused.
std::string write_image(const std::string& path, std::span<const std::uint16_t> rgb565, int width, int height);
bool known_image_ending(const std::string& path);
// Whether path ends in ending (given in lower case), in any case.
bool has_ending(const std::string& path, const char* ending);

}  // namespace pocket3d::tools
