// BMP reader of our own: uncompressed 1/4/8-bit palette, 16/24/32-bit (with
// bit-field masks), bottom-up or top-down, core and info headers up to V5.
// RLE-compressed files are refused. Every read is checked against the data.
#include "image_readers.h"

#include <bit>

namespace compat::image {
namespace {

std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8; }
std::uint32_t le32(const std::uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

constexpr std::uint32_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;

// One channel of a bit-field pixel, scaled to 8 bits; an empty mask gives fill.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t top = 0;

    bool set(std::uint32_t m)
    {
        mask = m;
        if (m == 0)
            return true;
        shift = std::countr_zero(m);
        const std::uint32_t bits = m >> shift;
        if ((bits & (bits + 1)) != 0) // not one contiguous run
            return false;
        top = bits;
        return true;
    }
    std::uint32_t get(std::uint32_t pixel, std::uint32_t fill) const
    {
        if (mask == 0)
            return fill;
        return static_cast<std::uint32_t>((((pixel & mask) >> shift) * 255 + top / 2) / top);
    }
};

bool fail(std::string& error, const char* why)
{
    error = std::string("BMP: ") + why;
    return false;
}

} // namespace

bool readBmp(const std::uint8_t* data, std::size_t size, Image& out, std::string& error, std::uint64_t maxPixels)
{
    if (size < 14 + 12)
        return fail(error, size == 0 ? "empty file" : "file too short for its headers");
    if (data[0] != 'B' || data[1] != 'M')
        return fail(error, "no BM signature");
    const std::uint32_t pixelOffset = le32(data + 10);
    const std::uint8_t* info = data + 14;
    const std::uint32_t infoSize = le32(info);
    if (infoSize < 12 || infoSize > size - 14)
        return fail(error, "bad info header size");

    std::int64_t width = 0, height = 0;
    std::uint32_t bpp = 0, compression = kRgb, paletteCount = 0;
    std::size_t paletteEntry = 4;
    if (infoSize == 12) {
        width = static_cast<std::int16_t>(le16(info + 4));
        height = static_cast<std::int16_t>(le16(info + 6));
        bpp = le16(info + 10);
        paletteEntry = 3;
    } else {
        if (infoSize < 40)
            return fail(error, "bad info header size");
        width = static_cast<std::int32_t>(le32(info + 4));
        height = static_cast<std::int32_t>(le32(info + 8));
        bpp = le16(info + 14);
        compression = le32(info + 16);
        paletteCount = le32(info + 32);
    }
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0)
        return fail(error, "no pixels");
    if (!checkSize(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), maxPixels, error))
        return fail(error, error.c_str());

    Channel red, green, blue, alpha;
    bool hasAlpha = false;
    if (compression == kBitFields || compression == kAlphaBitFields) {
        if (bpp != 16 && bpp != 32)
            return fail(error, "bit fields need 16 or 32 bits per pixel");
        // Masks sit after a 40-byte header, or inside a larger one.
        const std::size_t maskCount = compression == kAlphaBitFields ? 4 : 3;
        const std::size_t maskAt = 14 + 40;
        if (size < maskAt + 4 * maskCount)
            return fail(error, "bit-field masks cut off");
        const std::uint8_t* m = data + maskAt;
        if (!red.set(le32(m)) || !green.set(le32(m + 4)) || !blue.set(le32(m + 8)))
            return fail(error, "bit-field mask not contiguous");
        std::uint32_t alphaMask = 0;
        if (compression == kAlphaBitFields || infoSize >= 56)
            alphaMask = le32(m + 12);
        if (!alpha.set(alphaMask))
            return fail(error, "bit-field mask not contiguous");
        hasAlpha = alphaMask != 0;
    } else if (compression != kRgb) {
        return fail(error, "compressed BMP not supported");
    } else if (bpp == 16) {
        red.set(0x7C00);
        green.set(0x03E0);
        blue.set(0x001F);
    } else if (bpp == 32) {
        red.set(0x00FF0000);
        green.set(0x0000FF00);
        blue.set(0x000000FF);
    }

    std::uint32_t palette[256] = {};
    if (bpp == 1 || bpp == 4 || bpp == 8) {
        const std::uint32_t maxColours = 1u << bpp;
        if (paletteCount == 0 || paletteCount > maxColours)
            paletteCount = maxColours;
        const std::size_t paletteAt = 14 + std::size_t{infoSize};
        // Writers that store fewer colours than the depth allows say so
        // only by where the pixels start.
        if (pixelOffset >= paletteAt && (pixelOffset - paletteAt) / paletteEntry < paletteCount)
            paletteCount = static_cast<std::uint32_t>((pixelOffset - paletteAt) / paletteEntry);
        if (paletteAt > size || (size - paletteAt) / paletteEntry < paletteCount)
            return fail(error, "palette cut off");
        for (std::uint32_t i = 0; i < paletteCount; ++i) {
            const std::uint8_t* e = data + paletteAt + i * paletteEntry;
            palette[i] = 0xFF000000u | std::uint32_t{e[2]} << 16 | std::uint32_t{e[1]} << 8 | e[0];
        }
    } else if (bpp != 16 && bpp != 24 && bpp != 32) {
        return fail(error, "unsupported bits per pixel");
    }

    const std::uint64_t rowBytes = ((static_cast<std::uint64_t>(width) * bpp + 31) / 32) * 4;
    if (pixelOffset > size || (size - pixelOffset) / rowBytes < static_cast<std::uint64_t>(height))
        return fail(error, "pixel data cut off");

    out.width = static_cast<std::uint32_t>(width);
    out.height = static_cast<std::uint32_t>(height);
    out.fileFormat = D3DXIFF_BMP;
    switch (bpp) {
    case 16: out.sourceFormat = hasAlpha ? D3DFMT_A1R5G5B5 : (green.mask == 0x07E0 ? D3DFMT_R5G6B5 : D3DFMT_X1R5G5B5); break;
    case 24: out.sourceFormat = D3DFMT_R8G8B8; break;
    case 32: out.sourceFormat = hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8; break;
    default: out.sourceFormat = D3DFMT_X8R8G8B8; break; // palette colours
    }
    out.pixels.assign(std::size_t{out.width} * out.height, 0);

    for (std::uint32_t y = 0; y < out.height; ++y) {
        const std::uint8_t* row = data + pixelOffset + (topDown ? y : out.height - 1 - y) * rowBytes;
        std::uint32_t* target = out.pixels.data() + std::size_t{y} * out.width;
        for (std::uint32_t x = 0; x < out.width; ++x) {
            switch (bpp) {
            case 1:
            case 4:
            case 8: {
                const std::uint64_t bit = std::uint64_t{x} * bpp;
                const std::uint32_t shift = 8 - bpp - static_cast<std::uint32_t>(bit % 8);
                const std::uint32_t index = (row[bit / 8] >> shift) & ((1u << bpp) - 1);
                target[x] = index < paletteCount ? palette[index] : 0xFF000000u;
                break;
            }
            case 24: {
                const std::uint8_t* p = row + std::size_t{x} * 3;
                target[x] = 0xFF000000u | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
                break;
            }
            default: {
                const std::uint32_t p = bpp == 16 ? le16(row + std::size_t{x} * 2) : le32(row + std::size_t{x} * 4);
                target[x] = alpha.get(p, 0xFF) << 24 | red.get(p, 0) << 16 | green.get(p, 0) << 8 | blue.get(p, 0);
                break;
            }
            }
        }
    }
    return true;
}

} // namespace compat::image
