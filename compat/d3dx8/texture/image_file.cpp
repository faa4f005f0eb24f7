// Reading a picture file whole and choosing its reader by signature.
#include "image_readers.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "readers hand out BGRA bytes as ARGB words");

namespace compat::image {
namespace {
// Texture files are pictures; anything this large is not one of ours.
constexpr long kMaxFileBytes = 512L * 1024 * 1024;
} // namespace

bool checkSize(std::uint64_t width, std::uint64_t height, std::uint64_t maxPixels, std::string& error)
{
    if (width == 0 || height == 0) {
        error = "no pixels";
        return false;
    }
    if (width > kMaxSide || height > kMaxSide || width * height > maxPixels) {
        error = "picture too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
        return false;
    }
    return true;
}

bool readImage(const std::uint8_t* data, std::size_t size, Image& out, std::string& error, std::uint64_t maxPixels)
{
    if (size == 0) {
        error = "empty file";
        return false;
    }
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return readJpeg(data, size, out, error, maxPixels);
    static const std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::memcmp(data, pngSignature, 8) == 0)
        return readPng(data, size, out, error, maxPixels);
    if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        return readBmp(data, size, out, error, maxPixels);
    if (readTga(data, size, out, error, maxPixels))
        return true;
    error = "not a JPEG, PNG, BMP or TGA picture (" + error + ")";
    return false;
}

bool readFileBytes(const char* path, std::vector<std::uint8_t>& bytes, std::string& error)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long length = ok ? std::ftell(file) : -1;
    ok = ok && length >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    if (!ok) {
        error = "cannot read (not a regular file?)";
    } else if (length > kMaxFileBytes) {
        error = "file too large";
        ok = false;
    } else {
        bytes.resize(static_cast<std::size_t>(length));
        if (length > 0 && std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            error = "cannot read";
            ok = false;
        }
    }
    std::fclose(file);
    return ok;
}

} // namespace compat::image
