// TGA reader of our own: true-colour (15/16/24/32-bit), grey (8-bit, 16-bit
// with alpha) and colour-mapped (8-bit index) pictures, raw or run-length
// encoded, any origin corner. Every read is checked against the data.
#include "image_readers.h"

#include <algorithm>

namespace compat::image {
namespace {

std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8; }

bool fail(std::string& error, const char* why)
{
    error = std::string("TGA: ") + why;
    return false;
}

std::uint32_t expand5(std::uint32_t v) { return (v << 3) | (v >> 2); }

// One stored pixel of bytesPerPixel bytes as 0xAARRGGBB.
std::uint32_t decodePixel(const std::uint8_t* p, unsigned bytesPerPixel, bool grey, bool useAlpha)
{
    if (grey) {
        const std::uint32_t a = bytesPerPixel == 2 ? p[1] : 0xFF;
        return a << 24 | std::uint32_t{p[0]} * 0x010101u;
    }
    switch (bytesPerPixel) {
    case 2: {
        const std::uint32_t v = le16(p);
        const std::uint32_t a = (useAlpha && !(v & 0x8000)) ? 0 : 0xFF;
        return a << 24 | expand5((v >> 10) & 31) << 16 | expand5((v >> 5) & 31) << 8 | expand5(v & 31);
    }
    case 3: return 0xFF000000u | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
    default: return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
    }
}

// What the 18-byte header says, checked for a type this reader takes.
struct Header {
    unsigned idLength = 0, mapType = 0, kind = 0; // kind: 1 mapped, 2 true colour, 3 grey
    bool rle = false, grey = false;
    std::uint32_t mapFirst = 0, mapLength = 0;
    unsigned mapEntryBits = 0;
    std::uint32_t width = 0, height = 0;
    unsigned depth = 0, descriptor = 0, alphaBits = 0;
};

bool readHeader(const std::uint8_t* data, std::size_t size, const SizeLimits& limits, Header& h, std::string& error)
{
    if (size < 18)
        return fail(error, size == 0 ? "empty file" : "file too short for its header");
    h.idLength = data[0];
    h.mapType = data[1];
    const unsigned type = data[2];
    h.mapFirst = le16(data + 3);
    h.mapLength = le16(data + 5);
    h.mapEntryBits = data[7];
    h.width = le16(data + 12);
    h.height = le16(data + 14);
    h.depth = data[16];
    h.descriptor = data[17];
    h.alphaBits = h.descriptor & 15;
    h.rle = type >= 9;
    h.kind = h.rle ? type - 8 : type;
    if (h.mapType > 1 || (h.kind != 1 && h.kind != 2 && h.kind != 3) || (h.kind == 1 && h.mapType != 1))
        return fail(error, "not a supported TGA type");
    if (!checkSize(h.width, h.height, limits, error))
        return fail(error, error.c_str());
    switch (h.kind) {
    case 1:
        if (h.depth != 8 ||
            (h.mapEntryBits != 15 && h.mapEntryBits != 16 && h.mapEntryBits != 24 && h.mapEntryBits != 32))
            return fail(error, "unsupported colour map");
        break;
    case 2:
        if (h.depth != 15 && h.depth != 16 && h.depth != 24 && h.depth != 32)
            return fail(error, "unsupported bits per pixel");
        break;
    default:
        if (h.depth != 8 && h.depth != 16)
            return fail(error, "unsupported bits per pixel");
        h.grey = true;
        break;
    }
    return true;
}

// The colour map, decoded for a mapped picture and skipped for the others;
// at moves past it.
bool readColourMap(const std::uint8_t* data, std::size_t size, const Header& h, std::size_t& at,
                   std::vector<std::uint32_t>& map, std::string& error)
{
    if (h.mapType != 1)
        return true;
    const unsigned entryBytes = (h.mapEntryBits + 7) / 8;
    if (entryBytes == 0 || entryBytes > 4)
        return fail(error, "unsupported colour map");
    const std::size_t mapBytes = std::size_t{h.mapLength} * entryBytes;
    if (at > size || size - at < mapBytes)
        return fail(error, "colour map cut off");
    if (h.kind == 1) {
        map.resize(h.mapLength);
        for (std::uint32_t i = 0; i < h.mapLength; ++i)
            map[i] = decodePixel(data + at + std::size_t{i} * entryBytes, entryBytes, false, h.alphaBits > 0);
    }
    at += mapBytes;
    return true;
}

D3DFORMAT sourceFormat(const Header& h)
{
    if (h.kind == 1)
        return D3DFMT_X8R8G8B8; // palette colours
    if (h.grey)
        return h.depth == 16 ? D3DFMT_A8R8G8B8 : D3DFMT_L8;
    if (h.depth == 32)
        return D3DFMT_A8R8G8B8;
    if (h.depth == 24)
        return D3DFMT_R8G8B8;
    return h.alphaBits > 0 ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
}

// Pixels in the order stored, raw or run-length packed; pixelAt decodes one.
template <typename PixelAt>
bool readStored(const std::uint8_t* data, std::size_t size, std::size_t at, const Header& h, unsigned bytesPerPixel,
                PixelAt pixelAt, std::vector<std::uint32_t>& stored, std::string& error)
{
    const std::size_t count = stored.size();
    if (!h.rle) {
        if (at > size || (size - at) / bytesPerPixel < count)
            return fail(error, "pixel data cut off");
        for (std::size_t i = 0; i < count; ++i)
            stored[i] = pixelAt(data + at + i * bytesPerPixel);
        return true;
    }
    std::size_t i = 0;
    while (i < count) {
        if (at >= size)
            return fail(error, "run-length data cut off");
        const unsigned header = data[at++];
        const std::size_t run = std::min<std::size_t>((header & 0x7F) + 1, count - i);
        if (header & 0x80) {
            if (size - at < bytesPerPixel)
                return fail(error, "run-length data cut off");
            const std::uint32_t value = pixelAt(data + at);
            at += bytesPerPixel;
            for (std::size_t k = 0; k < run; ++k)
                stored[i++] = value;
        } else {
            if ((size - at) / bytesPerPixel < run)
                return fail(error, "run-length data cut off");
            for (std::size_t k = 0; k < run; ++k, at += bytesPerPixel)
                stored[i++] = pixelAt(data + at);
        }
    }
    return true;
}

// Stored pixels to top row first, left to right, by the origin bits.
void placeByOrigin(const std::vector<std::uint32_t>& stored, const Header& h, std::vector<std::uint32_t>& pixels)
{
    const bool topOrigin = (h.descriptor & 0x20) != 0, rightOrigin = (h.descriptor & 0x10) != 0;
    pixels.resize(stored.size());
    for (std::uint32_t y = 0; y < h.height; ++y) {
        const std::uint32_t sy = topOrigin ? y : h.height - 1 - y;
        for (std::uint32_t x = 0; x < h.width; ++x) {
            const std::uint32_t sx = rightOrigin ? h.width - 1 - x : x;
            pixels[std::size_t{y} * h.width + x] = stored[std::size_t{sy} * h.width + sx];
        }
    }
}

} // namespace

bool readTga(const std::uint8_t* data, std::size_t size, Image& out, std::string& error, const SizeLimits& limits)
{
    Header h;
    if (!readHeader(data, size, limits, h, error))
        return false;
    std::size_t at = 18 + std::size_t{h.idLength};
    std::vector<std::uint32_t> map;
    if (!readColourMap(data, size, h, at, map, error))
        return false;

    out.width = h.width;
    out.height = h.height;
    out.fileFormat = D3DXIFF_TGA;
    out.sourceFormat = sourceFormat(h);

    const std::size_t count = std::size_t{h.width} * h.height;
    // A run packet gives at most 128 pixels, so the data bounds the picture.
    if (h.rle && (at >= size || (size - at) * 128 < count))
        return fail(error, "run-length data too short for the picture");
    if (limits.headerOnly)
        return true;
    const unsigned bytesPerPixel = (h.depth + 7) / 8;
    const bool useAlpha = h.alphaBits > 0 || h.depth == 32;
    const auto pixelAt = [&](const std::uint8_t* p) -> std::uint32_t {
        if (h.kind != 1)
            return decodePixel(p, bytesPerPixel, h.grey, useAlpha);
        const std::uint32_t index = p[0];
        if (index < h.mapFirst || index - h.mapFirst >= map.size())
            return 0xFF000000u;
        return map[index - h.mapFirst];
    };
    std::vector<std::uint32_t> stored(count);
    if (!readStored(data, size, at, h, bytesPerPixel, pixelAt, stored, error))
        return false;
    placeByOrigin(stored, h, out.pixels);
    return true;
}

} // namespace compat::image
