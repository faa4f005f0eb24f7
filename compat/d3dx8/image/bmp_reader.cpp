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

// What the file and info headers say.
struct Header {
    std::uint32_t pixelOffset = 0;
    std::uint32_t infoSize = 0;
    std::int64_t width = 0, height = 0;
    bool topDown = false;
    std::uint32_t bpp = 0, compression = kRgb, paletteCount = 0;
    std::size_t paletteEntry = 4;
};

// How a 16- or 32-bit pixel's channels are stored.
struct Channels {
    Channel red, green, blue, alpha;
    bool hasAlpha = false;
};

bool readHeader(const std::uint8_t* data, std::size_t size, const SizeLimits& limits, Header& h, std::string& error)
{
    if (size < 14 + 12)
        return fail(error, size == 0 ? "empty file" : "file too short for its headers");
    if (data[0] != 'B' || data[1] != 'M')
        return fail(error, "no BM signature");
    h.pixelOffset = le32(data + 10);
    const std::uint8_t* info = data + 14;
    h.infoSize = le32(info);
    if (h.infoSize < 12 || h.infoSize > size - 14)
        return fail(error, "bad info header size");
    if (h.infoSize == 12) {
        h.width = static_cast<std::int16_t>(le16(info + 4));
        h.height = static_cast<std::int16_t>(le16(info + 6));
        h.bpp = le16(info + 10);
        h.paletteEntry = 3;
    } else {
        if (h.infoSize < 40)
            return fail(error, "bad info header size");
        h.width = static_cast<std::int32_t>(le32(info + 4));
        h.height = static_cast<std::int32_t>(le32(info + 8));
        h.bpp = le16(info + 14);
        h.compression = le32(info + 16);
        h.paletteCount = le32(info + 32);
    }
    h.topDown = h.height < 0;
    if (h.topDown)
        h.height = -h.height;
    if (h.width <= 0 || h.height <= 0)
        return fail(error, "no pixels");
    if (!checkSize(static_cast<std::uint64_t>(h.width), static_cast<std::uint64_t>(h.height), limits, error))
        return fail(error, error.c_str());
    return true;
}

// Bit-field masks from the file, or the fixed layouts of plain 16 and 32 bits.
bool readChannels(const std::uint8_t* data, std::size_t size, const Header& h, Channels& c, std::string& error)
{
    if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
        if (h.bpp != 16 && h.bpp != 32)
            return fail(error, "bit fields need 16 or 32 bits per pixel");
        // Masks sit after a 40-byte header, or inside a larger one.
        const std::size_t maskCount = h.compression == kAlphaBitFields ? 4 : 3;
        const std::size_t maskAt = 14 + 40;
        if (size < maskAt + 4 * maskCount)
            return fail(error, "bit-field masks cut off");
        const std::uint8_t* m = data + maskAt;
        if (!c.red.set(le32(m)) || !c.green.set(le32(m + 4)) || !c.blue.set(le32(m + 8)))
            return fail(error, "bit-field mask not contiguous");
        std::uint32_t alphaMask = 0;
        if (h.compression == kAlphaBitFields || h.infoSize >= 56)
            alphaMask = le32(m + 12);
        if (!c.alpha.set(alphaMask))
            return fail(error, "bit-field mask not contiguous");
        c.hasAlpha = alphaMask != 0;
    } else if (h.compression != kRgb) {
        return fail(error, "compressed BMP not supported");
    } else if (h.bpp == 16) {
        c.red.set(0x7C00);
        c.green.set(0x03E0);
        c.blue.set(0x001F);
    } else if (h.bpp == 32) {
        c.red.set(0x00FF0000);
        c.green.set(0x0000FF00);
        c.blue.set(0x000000FF);
    }
    return true;
}

// The colours of a 1, 4 or 8-bit file; the count may shrink to what the file holds.
bool readPalette(const std::uint8_t* data, std::size_t size, Header& h, std::uint32_t (&palette)[256],
                 std::string& error)
{
    const std::uint32_t maxColours = 1u << h.bpp;
    if (h.paletteCount == 0 || h.paletteCount > maxColours)
        h.paletteCount = maxColours;
    const std::size_t paletteAt = 14 + std::size_t{h.infoSize};
    // Writers that store fewer colours than the depth allows say so
    // only by where the pixels start.
    if (h.pixelOffset >= paletteAt && (h.pixelOffset - paletteAt) / h.paletteEntry < h.paletteCount)
        h.paletteCount = static_cast<std::uint32_t>((h.pixelOffset - paletteAt) / h.paletteEntry);
    if (paletteAt > size || (size - paletteAt) / h.paletteEntry < h.paletteCount)
        return fail(error, "palette cut off");
    for (std::uint32_t i = 0; i < h.paletteCount; ++i) {
        const std::uint8_t* e = data + paletteAt + i * h.paletteEntry;
        palette[i] = 0xFF000000u | std::uint32_t{e[2]} << 16 | std::uint32_t{e[1]} << 8 | e[0];
    }
    return true;
}

D3DFORMAT sourceFormat(const Header& h, const Channels& c)
{
    switch (h.bpp) {
    case 16: return c.hasAlpha ? D3DFMT_A1R5G5B5 : (c.green.mask == 0x07E0 ? D3DFMT_R5G6B5 : D3DFMT_X1R5G5B5);
    case 24: return D3DFMT_R8G8B8;
    case 32: return c.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    default: return D3DFMT_X8R8G8B8; // palette colours
    }
}

void decodeRow(const std::uint8_t* row, const Header& h, const Channels& c, const std::uint32_t (&palette)[256],
               std::uint32_t width, std::uint32_t* target)
{
    const std::uint32_t bpp = h.bpp;
    for (std::uint32_t x = 0; x < width; ++x) {
        switch (bpp) {
        case 1:
        case 4:
        case 8: {
            const std::uint64_t bit = std::uint64_t{x} * bpp;
            const std::uint32_t shift = 8 - bpp - static_cast<std::uint32_t>(bit % 8);
            const std::uint32_t index = (row[bit / 8] >> shift) & ((1u << bpp) - 1);
            target[x] = index < h.paletteCount ? palette[index] : 0xFF000000u;
            break;
        }
        case 24: {
            const std::uint8_t* p = row + std::size_t{x} * 3;
            target[x] = 0xFF000000u | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
            break;
        }
        default: {
            const std::uint32_t p = bpp == 16 ? le16(row + std::size_t{x} * 2) : le32(row + std::size_t{x} * 4);
            target[x] =
                c.alpha.get(p, 0xFF) << 24 | c.red.get(p, 0) << 16 | c.green.get(p, 0) << 8 | c.blue.get(p, 0);
            break;
        }
        }
    }
}

} // namespace

bool readBmp(const std::uint8_t* data, std::size_t size, Image& out, std::string& error, const SizeLimits& limits)
{
    Header h;
    Channels channels;
    if (!readHeader(data, size, limits, h, error) || !readChannels(data, size, h, channels, error))
        return false;
    std::uint32_t palette[256] = {};
    if (h.bpp == 1 || h.bpp == 4 || h.bpp == 8) {
        if (!readPalette(data, size, h, palette, error))
            return false;
    } else if (h.bpp != 16 && h.bpp != 24 && h.bpp != 32) {
        return fail(error, "unsupported bits per pixel");
    }

    const std::uint64_t rowBytes = ((static_cast<std::uint64_t>(h.width) * h.bpp + 31) / 32) * 4;
    if (h.pixelOffset > size || (size - h.pixelOffset) / rowBytes < static_cast<std::uint64_t>(h.height))
        return fail(error, "pixel data cut off");

    out.width = static_cast<std::uint32_t>(h.width);
    out.height = static_cast<std::uint32_t>(h.height);
    out.fileFormat = D3DXIFF_BMP;
    out.sourceFormat = sourceFormat(h, channels);
    if (limits.headerOnly)
        return true;
    out.pixels.assign(std::size_t{out.width} * out.height, 0);
    for (std::uint32_t y = 0; y < out.height; ++y) {
        const std::uint8_t* row = data + h.pixelOffset + (h.topDown ? y : out.height - 1 - y) * rowBytes;
        decodeRow(row, h, channels, palette, out.width, out.pixels.data() + std::size_t{y} * out.width);
    }
    return true;
}

} // namespace compat::image
