/*
 * Turns a 16-bit RGB565 frame into a PNG, PPM or raw little-endian file, with the format chosen by
 * the path's ending. Each writer opens the path itself, and failures come back as text, with an
 * empty string for success. The PNG and PPM writers expand pixels through one shared helper, while
 * the raw writer builds a byte array and hands it to the plain byte writer. Successful paths end
 * in a common closing step, because buffered output may fail only when it is flushed.
 */
#include "tools/image_out.h"

#include <png.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace pocket3d::tools {

namespace {

// RGB565 to 8 bits per channel, replicating the top bits so white stays 255.
void to_rgb8(std::uint16_t p, std::uint8_t* out)
{
    const unsigned r = p >> 11, g = (p >> 5) & 63, b = p & 31;
    // A red of 16 gives 128 | 4 = 132, and 31 gives 248 | 7 = 255; green has six bits, so it
    // shifts by 2 and 4 instead.
    out[0] = static_cast<std::uint8_t>((r << 3) | (r >> 2));
    out[1] = static_cast<std::uint8_t>((g << 2) | (g >> 4));
    out[2] = static_cast<std::uint8_t>((b << 3) | (b >> 2));
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string open_error(const std::string& path) { return "cannot write " + path + ": " + std::strerror(errno); }

// libpng's own handlers print to stderr; ours keep its message for the one line the caller prints.
struct PngFailure {
    std::string message;
    int saved_errno = 0;
};

[[noreturn]] void png_failed(png_structp png, png_const_charp message)
{
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    // errno is saved first, since assigning the message may allocate and change it.
    failure->saved_errno = errno;
    failure->message = message;
    // libpng requires its error handler not to return, so control goes back to the setjmp in
    // write_png.
    png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) {}

// Takes ownership of the stream. The error flag is read before fclose, which ends the stream's
// life, and release() keeps the deleter from closing it a second time.
std::string finish(File file, const std::string& path)
{
    const bool ok = std::ferror(file.get()) == 0;
    if (std::fclose(file.release()) != 0 || !ok) return open_error(path);
    return {};
}

}  // namespace

std::string write_png(const std::string& path, std::span<const std::uint16_t> rgb565, int width, int height)
{
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) return open_error(path);
    // On the heap: what the error handler writes must survive the longjmp back to setjmp.
    const auto failure = std::make_unique<PngFailure>();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, failure.get(), png_failed, png_warned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // info is also null when png is, so one test covers both failed allocations.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return "cannot write " + path + ": out of memory";
    }
    // Built before setjmp, so that a longjmp skips no destructor and the buffer is freed on either
    // return.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        // A failed write (a full disk) is said as the system says it; anything else as libpng does.
        if (failure->saved_errno != 0) return "cannot write " + path + ": " + std::strerror(failure->saved_errno);
        return "cannot write " + path + ": " + failure->message;
    }
    // Clears any stale errno, which the error branch would otherwise report as the cause of a
    // libpng failure.
    errno = 0;
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // Rows are packed without padding: at width 320, x = 5 and y = 2 read pixel 645 and fill
        // row bytes 15 to 17.
        for (int x = 0; x < width; ++x) to_rgb8(rgb565[static_cast<std::size_t>(y * width + x)], &row[static_cast<std::size_t>(x) * 3]);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return finish(std::move(file), path);
}

std::string write_ppm(const std::string& path, std::span<const std::uint16_t> rgb565, int width, int height)
{
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) return open_error(path);
    std::fprintf(file.get(), "P6\n%d %d\n255\n", width, height);
    std::uint8_t rgb[3];
    // Writes the whole span, so it must hold exactly width * height pixels to agree with the
    // header.
    for (std::uint16_t p : rgb565) {
        to_rgb8(p, rgb);
        std::fwrite(rgb, 1, 3, file.get());
    }
    return finish(std::move(file), path);
}

std::string write_rgb565(const std::string& path, std::span<const std::uint16_t> rgb565)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(rgb565.size() * 2);
    for (std::uint16_t p : rgb565) {
        // Shifts fix the byte order whatever the host's: 0xF800 is stored as 00 F8.
        bytes.push_back(static_cast<std::uint8_t>(p & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(p >> 8));
    }
    return write_bytes(path, bytes);
}

std::string write_bytes(const std::string& path, std::span<const std::uint8_t> bytes)
{
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) return open_error(path);
    // A short write is not tested here; it sets the stream's error flag, which finish reads.
    std::fwrite(bytes.data(), 1, bytes.size(), file.get());
    return finish(std::move(file), path);
}

bool has_ending(const std::string& path, const char* ending)
{
    const std::size_t n = std::strlen(ending);
    // Without this test the unsigned path.size() - n below would wrap around for a short path.
    if (path.size() < n) return false;
    for (std::size_t k = 0; k < n; ++k)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - n + k])) != ending[k]) return false;
    return true;
}

bool known_image_ending(const std::string& path)
{
    return has_ending(path, ".png") || has_ending(path, ".ppm") || has_ending(path, ".rgb565");
}

std::string write_image(const std::string& path, std::span<const std::uint16_t> rgb565, int width, int height)
{
    if (has_ending(path, ".png")) return write_png(path, rgb565, width, height);
    if (has_ending(path, ".ppm")) return write_ppm(path, rgb565, width, height);
    if (has_ending(path, ".rgb565")) return write_rgb565(path, rgb565);
    return path + ": unknown image type (use .png, .ppm or .rgb565)";
}

}  // namespace pocket3d::tools
