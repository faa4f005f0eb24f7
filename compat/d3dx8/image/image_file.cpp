// Choosing a picture's reader by its signature.
#include "image_readers.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

// Picks a reader from a file's first bytes and turns running out of memory into an ordinary failed
// load. The size and cost checks here serve the readers, which call them with header values before
// they allocate pixels. Whichever reader a signature selects has the final say: its failure is
// returned without trying another.
static_assert(std::endian::native == std::endian::little, "readers hand out BGRA bytes as ARGB words");

namespace compat::image {

bool checkSize(std::uint64_t width, std::uint64_t height, const SizeLimits& limits, std::string& error)
{
    if (width == 0 || height == 0) {
        error = "no pixels";
        return false;
    }
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    // The caller can narrow the fixed limits but not widen them.
    const std::uint64_t maxWidth = std::min<std::uint64_t>(limits.maxWidth, kMaxSide);
    const std::uint64_t maxHeight = std::min<std::uint64_t>(limits.maxHeight, kMaxSide);
    if (width > maxWidth || height > maxHeight) {
        error = "picture too large (" + size + "; at most " + std::to_string(maxWidth) + " x " +
                std::to_string(maxHeight) + ")";
        return false;
    }
    // The sides are already bounded, so the product cannot overflow. 16384 x 4096 is exactly
    // kMaxPixels and passes; 16384 x 16384 does not.
    if (width * height > std::min(limits.maxPixels, kMaxPixels)) {
        error = "picture too large (" + size + "; at most " + std::to_string(std::min(limits.maxPixels, kMaxPixels)) +
                " pixels)";
        return false;
    }
    return true;
}

bool checkFileCost(std::uint64_t width, std::uint64_t height, std::uint64_t fileBytes, std::string& error)
{
    // A 1,000-byte file may hold 1,048,576 + 1,024,000 = 2,072,576 pixels. Sides should have
    // passed checkSize first, which keeps the product below from wrapping.
    const std::uint64_t most = kPixelsAnyFile + kPixelsPerFileByte * fileBytes;
    if (width * height <= most)
        return true;
    error = "picture too large for its file (" + std::to_string(width) + " x " + std::to_string(height) + " from " +
            std::to_string(fileBytes) + " bytes; at most " + std::to_string(most) + " pixels)";
    return false;
}

bool isJpeg(const std::uint8_t* data, std::size_t size)
{
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

namespace {

// Each test checks the length before it reads the bytes, so short input falls through to the TGA
// reader.
bool readBySignature(const std::uint8_t* data, std::size_t size, Image& out, std::string& error,
                     const SizeLimits& limits, LoadFailure* why)
{
    if (size == 0) {
        error = "empty file";
        return false;
    }
    if (isJpeg(data, size))
        return readJpeg(data, size, out, error, limits, why);
    static const std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::memcmp(data, pngSignature, 8) == 0)
        return readPng(data, size, out, error, limits, why);
    if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0)
        return readDds(data, size, out, error, limits);
    if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        return readBmp(data, size, out, error, limits);
    if (readTga(data, size, out, error, limits))
        return true;
    // Keeps the TGA reader's own reason in brackets, since the file may be a damaged TGA.
    error = "not a JPEG, PNG, BMP, DDS or TGA picture (" + error + ")";
    return false;
}

} // namespace

bool readImage(const std::uint8_t* data, std::size_t size, Image& out, std::string& error, const SizeLimits& limits,
               LoadFailure* why)
{
    // Stands for readers that take no why; the JPEG and PNG readers are handed its address.
    LoadFailure kind = LoadFailure::Data;
    try {
        if (readBySignature(data, size, out, error, limits, &kind))
            return true;
    } catch (const std::bad_alloc&) {
        out.pixels = {};
        error = "out of memory";
        kind = LoadFailure::Memory;
    }
    // Written only on failure, so a caller should not read it after success.
    if (why)
        *why = kind;
    return false;
}

} // namespace compat::image
