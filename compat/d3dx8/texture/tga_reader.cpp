// TGA reader of our own: true-colour (15/16/24/32-bit), grey (8-bit, 16-bit
// with alpha) and colour-mapped (8-bit index) pictures, raw or run-length
// encoded, any origin corner. Every read is checked against the data.
#include "image_readers.h"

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

} // namespace

bool readTga(const std::uint8_t* data, std::size_t size, Image& out, std::string& error, std::uint64_t maxPixels)
{
    if (size < 18)
        return fail(error, size == 0 ? "empty file" : "file too short for its header");
    const unsigned idLength = data[0], mapType = data[1], type = data[2];
    const std::uint32_t mapFirst = le16(data + 3), mapLength = le16(data + 5);
    const unsigned mapEntryBits = data[7];
    const std::uint32_t width = le16(data + 12), height = le16(data + 14);
    const unsigned depth = data[16], descriptor = data[17];
    const unsigned alphaBits = descriptor & 15;

    const bool rle = type >= 9;
    const unsigned kind = rle ? type - 8 : type; // 1 mapped, 2 true colour, 3 grey
    if (mapType > 1 || (kind != 1 && kind != 2 && kind != 3) || (kind == 1 && mapType != 1))
        return fail(error, "not a supported TGA type");
    if (!checkSize(width, height, maxPixels, error))
        return fail(error, error.c_str());

    bool grey = false;
    switch (kind) {
    case 1:
        if (depth != 8 || (mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32))
            return fail(error, "unsupported colour map");
        break;
    case 2:
        if (depth != 15 && depth != 16 && depth != 24 && depth != 32)
            return fail(error, "unsupported bits per pixel");
        break;
    default:
        if (depth != 8 && depth != 16)
            return fail(error, "unsupported bits per pixel");
        grey = true;
        break;
    }

    std::size_t at = 18 + std::size_t{idLength};
    std::vector<std::uint32_t> map;
    if (mapType == 1) {
        const unsigned entryBytes = (mapEntryBits + 7) / 8;
        if (entryBytes == 0 || entryBytes > 4)
            return fail(error, "unsupported colour map");
        const std::size_t mapBytes = std::size_t{mapLength} * entryBytes;
        if (at > size || size - at < mapBytes)
            return fail(error, "colour map cut off");
        if (kind == 1) {
            map.resize(mapLength);
            for (std::uint32_t i = 0; i < mapLength; ++i)
                map[i] = decodePixel(data + at + std::size_t{i} * entryBytes, entryBytes, false, alphaBits > 0);
        }
        at += mapBytes;
    }

    const unsigned bytesPerPixel = (depth + 7) / 8;
    const bool useAlpha = alphaBits > 0 || depth == 32;
    out.width = width;
    out.height = height;
    out.fileFormat = D3DXIFF_TGA;
    if (kind == 1)
        out.sourceFormat = D3DFMT_X8R8G8B8; // palette colours
    else if (grey)
        out.sourceFormat = depth == 16 ? D3DFMT_A8R8G8B8 : D3DFMT_L8;
    else if (depth == 32)
        out.sourceFormat = D3DFMT_A8R8G8B8;
    else if (depth == 24)
        out.sourceFormat = D3DFMT_R8G8B8;
    else
        out.sourceFormat = alphaBits > 0 ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;

    // Pixels in stored order; placed by the origin bits below.
    const std::size_t count = std::size_t{width} * height;
    // A run packet gives at most 128 pixels, so the data bounds the picture.
    if (rle && (at >= size || (size - at) * 128 < count))
        return fail(error, "run-length data too short for the picture");
    std::vector<std::uint32_t> stored(count);
    auto pixelAt = [&](const std::uint8_t* p) -> std::uint32_t {
        if (kind != 1)
            return decodePixel(p, bytesPerPixel, grey, useAlpha);
        const std::uint32_t index = p[0];
        if (index < mapFirst || index - mapFirst >= map.size())
            return 0xFF000000u;
        return map[index - mapFirst];
    };
    if (!rle) {
        if (at > size || (size - at) / bytesPerPixel < count)
            return fail(error, "pixel data cut off");
        for (std::size_t i = 0; i < count; ++i)
            stored[i] = pixelAt(data + at + i * bytesPerPixel);
    } else {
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
    }

    const bool topOrigin = (descriptor & 0x20) != 0, rightOrigin = (descriptor & 0x10) != 0;
    out.pixels.resize(count);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t sy = topOrigin ? y : height - 1 - y;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t sx = rightOrigin ? width - 1 - x : x;
            out.pixels[std::size_t{y} * width + x] = stored[std::size_t{sy} * width + sx];
        }
    }
    return true;
}

} // namespace compat::image
