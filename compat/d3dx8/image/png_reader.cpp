// PNG through libpng's simplified reader, from memory, converted to 8-bit
// BGRA. libpng's own error handling returns here with its message.
#include "image_readers.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace compat::image {
namespace {

// Bits one pixel takes in the rows as stored, from the header chunk that
// libpng has already checked is first.
unsigned storedBitsPerPixel(const std::uint8_t* data)
{
    const unsigned depth = data[24];
    switch (data[25]) {
    case 2: return depth * 3; // RGB
    case 4: return depth * 2; // grey and alpha
    case 6: return depth * 4; // RGBA
    default: return depth;    // grey, palette
    }
}

} // namespace

bool readPng(const std::uint8_t* data, std::size_t size, Image& out, std::string& error, const SizeLimits& limits,
             LoadFailure* why)
{
    if (why)
        *why = LoadFailure::Data;
    if (size == 0) {
        error = "PNG: empty file";
        return false;
    }
    // libpng does not miss the end chunk once the pixels are in; a file
    // without it was cut short all the same.
    static const std::uint8_t end[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    if (std::search(data, data + size, end, end + sizeof end) == data + size) {
        error = "PNG: no end chunk (file cut short)";
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        error = std::string("PNG: ") + image.message;
        png_image_free(&image);
        return false;
    }
    if (!checkSize(image.width, image.height, limits, error)) {
        error = "PNG: " + error;
        png_image_free(&image);
        return false;
    }

    // Deflate expands at most about 1032 to 1: rows the file cannot hold
    // are refused before the picture's memory is asked for.
    const std::uint64_t rowBytes = (std::uint64_t{image.width} * storedBitsPerPixel(data) + 7) / 8;
    if (rowBytes * image.height > std::uint64_t{size} * 1032) {
        error = "PNG: more pixels than the data can hold";
        png_image_free(&image);
        return false;
    }
    if (!checkFileCost(image.width, image.height, size, error)) {
        error = "PNG: " + error;
        png_image_free(&image);
        return false;
    }

    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    const bool colour = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
    out.sourceFormat = alpha ? D3DFMT_A8R8G8B8 : (colour ? D3DFMT_R8G8B8 : D3DFMT_L8);
    out.fileFormat = D3DXIFF_PNG;
    out.width = image.width;
    out.height = image.height;
    if (limits.headerOnly) {
        png_image_free(&image);
        return true;
    }
    try {
        out.pixels.assign(std::size_t{out.width} * out.height, 0);
    } catch (const std::bad_alloc&) {
        error = "PNG: out of memory";
        if (why)
            *why = LoadFailure::Memory;
        png_image_free(&image);
        return false;
    }

    // Little-endian BGRA bytes are 0xAARRGGBB words; without alpha in the
    // file libpng fills it with 0xFF.
    image.format = PNG_FORMAT_BGRA;
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), static_cast<png_int_32>(out.width * 4), nullptr)) {
        error = std::string("PNG: ") + image.message;
        png_image_free(&image);
        return false;
    }
    png_image_free(&image);
    return true;
}

} // namespace compat::image
