// DDS textures: the 128-byte header, then each mip level's texels in turn.
// Uncompressed formats are read through their channel masks, DXT1/DXT3/DXT5
// blocks are decoded; every level becomes 0xAARRGGBB. Only 2D textures: cube
// and volume maps, the DX10 header and premultiplied DXT2/DXT4 fail. Every
// level's bytes are checked to be in the file before any pixel memory is
// asked for.
#include "image_readers.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace compat::image {
namespace {

// Decodes a DDS file held in memory into an Image. The header is parsed into plain fields, its
// pixel format is turned into a Layout, and the size, mip count and file length are checked
// against that Layout. Only then does the level loop run, moving one read position through the
// file and passing each level to the block or the texel decoder. The Layout is what ties the steps
// together: the length check and the loop both size a level through levelBytes, so decoding reads
// the bytes that were counted.
constexpr std::size_t kHeaderBytes = 128; // "DDS " and the 124-byte header

// Header flags and capabilities.
constexpr std::uint32_t kMipMapCount = 0x20000;
// Looked for in the header's flags field; the cube and volume bits below are looked for in caps2.
constexpr std::uint32_t kDepth = 0x800000;
constexpr std::uint32_t kCubeMap = 0x200;
constexpr std::uint32_t kVolume = 0x200000;
// Pixel-format flags.
constexpr std::uint32_t kAlphaPixels = 0x1;
constexpr std::uint32_t kAlphaOnly = 0x2;
constexpr std::uint32_t kFourCc = 0x4;
constexpr std::uint32_t kRgb = 0x40;
constexpr std::uint32_t kLuminance = 0x20000;

// Builds the word byte by byte, so p needs no alignment. Each byte is widened before its shift,
// since a byte of 0x80 or more shifted by 24 would not fit a signed int.
std::uint32_t read32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// The array holds four characters and the terminator; only the four are read.
std::uint32_t fourCc(const char (&code)[5]) { return read32(reinterpret_cast<const std::uint8_t*>(code)); }

struct Header {
    std::uint32_t flags, height, width, depth, mipCount;
    std::uint32_t formatFlags, fourCc, bits, red, green, blue, alpha;
    std::uint32_t caps2;
};

// Needs all 128 bytes present, which readDds checks first. Offsets count from the start of the
// file, so they include the four signature bytes. Values are taken as they stand; chooseLayout and
// checkHeader judge them.
Header parseHeader(const std::uint8_t* data)
{
    Header h{};
    h.flags = read32(data + 8);
    h.height = read32(data + 12);
    h.width = read32(data + 16);
    h.depth = read32(data + 24);
    h.mipCount = read32(data + 28);
    h.formatFlags = read32(data + 80);
    h.fourCc = read32(data + 84);
    h.bits = read32(data + 88);
    h.red = read32(data + 92);
    h.green = read32(data + 96);
    h.blue = read32(data + 100);
    h.alpha = read32(data + 104);
    h.caps2 = read32(data + 112);
    return h;
}

// How one level is stored: blockBytes for 4 x 4 blocks, else bytes a texel
// and the masks of its channels (luminance in red).
struct Layout {
    D3DFORMAT format;
    // Zero marks an uncompressed format; levelBytes and readDds branch on it.
    std::uint32_t blockBytes;
    std::uint32_t texelBytes;
    std::uint32_t red, green, blue, alpha;
    bool luminance;
};

// Formats that share size and colour masks differ in their alpha mask, so at most one row fits a
// header. A channel order not listed, such as 32 bits with red in 0xFF, is refused.
constexpr Layout kUncompressed[] = {
    {D3DFMT_A8R8G8B8, 0, 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, false},
    {D3DFMT_X8R8G8B8, 0, 4, 0xFF0000, 0xFF00, 0xFF, 0, false},
    {D3DFMT_R8G8B8, 0, 3, 0xFF0000, 0xFF00, 0xFF, 0, false},
    {D3DFMT_R5G6B5, 0, 2, 0xF800, 0x7E0, 0x1F, 0, false},
    {D3DFMT_A1R5G5B5, 0, 2, 0x7C00, 0x3E0, 0x1F, 0x8000, false},
    {D3DFMT_X1R5G5B5, 0, 2, 0x7C00, 0x3E0, 0x1F, 0, false},
    {D3DFMT_A4R4G4B4, 0, 2, 0xF00, 0xF0, 0xF, 0xF000, false},
    {D3DFMT_X4R4G4B4, 0, 2, 0xF00, 0xF0, 0xF, 0, false},
    {D3DFMT_L8, 0, 1, 0xFF, 0, 0, 0, true},
    {D3DFMT_A8L8, 0, 2, 0xFF, 0, 0, 0xFF00, true},
    {D3DFMT_A8, 0, 1, 0, 0, 0, 0xFF, false},
};

// Fills in layout or error. In the four-character-code branch success is read from error still
// being empty, so error must be empty on entry.
bool chooseLayout(const Header& h, Layout& layout, std::string& error)
{
    if (h.formatFlags & kFourCc) {
        if (h.fourCc == fourCc("DXT1"))
            layout = {D3DFMT_DXT1, 8, 0, 0, 0, 0, 0, false};
        else if (h.fourCc == fourCc("DXT3"))
            layout = {D3DFMT_DXT3, 16, 0, 0, 0, 0, 0, false};
        else if (h.fourCc == fourCc("DXT5"))
            layout = {D3DFMT_DXT5, 16, 0, 0, 0, 0, 0, false};
        else if (h.fourCc == fourCc("DX10"))
            error = "DDS: the DX10 extended header is not supported";
        else if (h.fourCc == fourCc("DXT2") || h.fourCc == fourCc("DXT4"))
            error = "DDS: premultiplied DXT2 and DXT4 are not supported";
        else
            error = "DDS: compression not supported (code 0x" + [&] {
                // Eight hex digits and the terminator.
                char hex[9];
                std::snprintf(hex, sizeof hex, "%08X", h.fourCc);
                return std::string(hex);
            }() + ")";
        return error.empty();
    }
    const bool luminance = (h.formatFlags & kLuminance) != 0;
    const bool rgb = (h.formatFlags & kRgb) != 0;
    // Colour or luminance takes precedence over the alpha-only flag.
    const bool alphaOnly = !rgb && !luminance && (h.formatFlags & kAlphaOnly);
    // Without the alpha flag an alpha mask is padding, as in X8R8G8B8.
    const std::uint32_t alpha = (alphaOnly || (h.formatFlags & kAlphaPixels)) ? h.alpha : 0;
    for (const Layout& known : kUncompressed) {
        const bool kindMatches = known.luminance ? luminance : (known.red ? rgb : alphaOnly);
        // Only the masks that matter to the kind are compared: red, green and blue for colour, red
        // for luminance, none for alpha-only. Alpha must agree for each kind. For example, 16 bits
        // with 0xF800, 0x7E0, 0x1F and no alpha gives R5G6B5.
        if (kindMatches && h.bits == known.texelBytes * 8 && (rgb || luminance ? h.red == known.red : true) &&
            (rgb ? h.green == known.green && h.blue == known.blue : true) && alpha == known.alpha) {
            layout = known;
            return true;
        }
    }
    error = "DDS: pixel format not supported (" + std::to_string(h.bits) + " bits, flags 0x" + [&] {
        char hex[9];
        std::snprintf(hex, sizeof hex, "%X", h.formatFlags);
        return std::string(hex);
    }() + ")";
    return false;
}

// Halves the side once per level, rounding down but never below 1: a side of 5 gives 5, 2, 1, 1.
// The level must stay below 32 for the shift to be defined.
std::uint32_t levelSide(std::uint32_t side, std::uint32_t level) { return std::max<std::uint32_t>(1, side >> level); }

std::uint64_t levelBytes(const Layout& layout, std::uint32_t width, std::uint32_t height)
{
    // A partly covered block is stored whole, so sides round up to blocks: 5 x 5 in DXT1 is 2 x 2
    // blocks of 8 bytes, 32 in all, and a 1 x 1 level still takes 8.
    if (layout.blockBytes)
        return std::uint64_t{(width + 3) / 4} * ((height + 3) / 4) * layout.blockBytes;
    return std::uint64_t{width} * height * layout.texelBytes;
}

// The header's claims: a 2D texture of a size and mip count that the
// readers take and whose every level the file holds.
bool checkHeader(std::size_t size, const Header& h, const Layout& layout,
                 const SizeLimits& limits, std::uint32_t& levels, std::string& error)
{
    if (h.caps2 & kCubeMap) {
        error = "DDS: cube maps are not supported (2D textures only)";
        return false;
    }
    // A depth of 0 or 1 passes as a flat texture when the volume bit is clear.
    if ((h.caps2 & kVolume) || ((h.flags & kDepth) && h.depth > 1)) {
        error = "DDS: volume textures are not supported (2D textures only)";
        return false;
    }
    // Comes before the chain is counted: with sides held to kMaxSide, the shifts below stay far
    // under 32 and the byte totals cannot overflow.
    if (!checkSize(h.width, h.height, limits, error)) {
        error = "DDS: " + error;
        return false;
    }
    // Counts the levels down to 1 x 1, led by the longer side: 256 x 64 gives 9, as 256 >> 8 is 1
    // and 256 >> 9 is 0.
    std::uint32_t chain = 1;
    while ((h.width >> chain) || (h.height >> chain))
        ++chain;
    // The count is believed only with its flag set, and a count of 0 means the top level alone.
    levels = (h.flags & kMipMapCount) && h.mipCount > 1 ? h.mipCount : 1;
    if (levels > chain) {
        error = "DDS: " + std::to_string(levels) + " mip levels for a " + std::to_string(h.width) + " x " +
                std::to_string(h.height) + " texture (at most " + std::to_string(chain) + ")";
        return false;
    }
    // Running end of each level in the file. A 4 x 4 DXT1 texture with 3 levels ends at 128 + 8 +
    // 8 + 8 = 152 bytes. Bytes after the last level are ignored.
    std::uint64_t offset = kHeaderBytes;
    for (std::uint32_t i = 0; i < levels; ++i) {
        offset += levelBytes(layout, levelSide(h.width, i), levelSide(h.height, i));
        if (offset > size) {
            error = "DDS: data ends in mip level " + std::to_string(i) + " (needs " + std::to_string(offset) +
                    " bytes, the file has " + std::to_string(size) + ")";
            return false;
        }
    }
    return true;
}

// A channel under mask, scaled to 8 bits and rounded; absent colour
// channels read as 0 (an A8 texture is black where it is not clear).
std::uint32_t channel(std::uint32_t texel, std::uint32_t mask)
{
    // An empty mask would give a shift of 32 and a division by zero below.
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const std::uint32_t top = mask >> shift;
    // Adding half of top rounds to nearest: 16 in a five-bit channel gives (16 * 255 + 15) / 31 =
    // 132. The mask must be one unbroken run of bits, as those in kUncompressed are.
    return (((texel & mask) >> shift) * 255 + top / 2) / top;
}

// Rows follow each other without padding, so the level is read as one run of width * height
// texels.
void decodeTexels(const std::uint8_t* data, const Layout& l, std::uint32_t width, std::uint32_t height,
                  std::uint32_t* out)
{
    const std::size_t count = std::size_t{width} * height;
    for (std::size_t i = 0; i < count; ++i, data += l.texelBytes) {
        std::uint32_t texel = 0;
        // The first byte is the lowest, which is the order the masks assume; this also serves
        // three-byte texels.
        for (std::uint32_t b = 0; b < l.texelBytes; ++b)
            texel |= std::uint32_t{data[b]} << (8 * b);
        const std::uint32_t r = channel(texel, l.red);
        const std::uint32_t g = l.luminance ? r : channel(texel, l.green);
        const std::uint32_t b = l.luminance ? r : channel(texel, l.blue);
        // A format without alpha is opaque, unlike a missing colour channel.
        const std::uint32_t a = l.alpha ? channel(texel, l.alpha) : 0xFF;
        out[i] = a << 24 | r << 16 | g << 8 | b;
    }
}

std::uint32_t expand565(std::uint32_t c)
{
    const std::uint32_t r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
    // Repeats the top bits in the low ones so that full scale reaches 255: 31 becomes 248 | 7 =
    // 255, and 16 becomes 128 | 4 = 132.
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

// Per channel (a * wa + b * wb) / (wa + wb), rounded.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t wa, std::uint32_t wb)
{
    std::uint32_t result = 0;
    // Stops before the alpha byte, so callers must put alpha back. With weights 2 and 1, 255 and 0
    // give (510 + 1) / 3 = 170.
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t v = (((a >> shift) & 0xFF) * wa + ((b >> shift) & 0xFF) * wb + (wa + wb) / 2) / (wa + wb);
        result |= v << shift;
    }
    return result;
}

// The 16 colours of a colour block, alpha 0xFF. DXT1 blocks whose first
// colour is not the larger have three colours and transparent black.
void colourBlock(const std::uint8_t* block, bool dxt1, std::uint32_t (&texels)[16])
{
    // The packed 16-bit values are compared, not the expanded colours; their order selects the
    // DXT1 mode.
    const std::uint32_t c0 = block[0] | block[1] << 8, c1 = block[2] | block[3] << 8;
    std::uint32_t palette[4] = {expand565(c0) | 0xFF000000u, expand565(c1) | 0xFF000000u, 0, 0};
    if (c0 > c1 || !dxt1) {
        palette[2] = mix(palette[0], palette[1], 2, 1) | 0xFF000000u;
        palette[3] = mix(palette[0], palette[1], 1, 2) | 0xFF000000u;
    } else {
        palette[2] = mix(palette[0], palette[1], 1, 1) | 0xFF000000u;
        palette[3] = 0;
    }
    const std::uint32_t indices = read32(block + 4);
    for (int i = 0; i < 16; ++i)
        texels[i] = palette[(indices >> (2 * i)) & 3];
}

// DXT3: four bits of alpha a texel, row by row.
void explicitAlpha(const std::uint8_t* block, std::uint32_t (&texels)[16])
{
    for (int i = 0; i < 16; ++i) {
        // The even texel is in the low half of its byte: texel 5 is the high half of byte 2.
        // Multiplying by 17 maps 0 to 15 onto 0 to 255, so 8 becomes 136.
        const std::uint32_t nibble = (block[i / 2] >> (4 * (i % 2))) & 0xF;
        texels[i] = (texels[i] & 0xFFFFFF) | (nibble * 17) << 24;
    }
}

// DXT5: two end points and a three-bit index a texel into 8 alphas.
void interpolatedAlpha(const std::uint8_t* block, std::uint32_t (&texels)[16])
{
    const std::uint32_t a0 = block[0], a1 = block[1];
    // The last two entries stay 0 and 255 when the first end point is not the larger; otherwise
    // the loop overwrites them.
    std::uint32_t alphas[8] = {a0, a1, 0, 0, 0, 0, 0, 255};
    if (a0 > a1) {
        for (std::uint32_t i = 2; i < 8; ++i)
            alphas[i] = ((8 - i) * a0 + (i - 1) * a1 + 3) / 7;
    } else {
        for (std::uint32_t i = 2; i < 6; ++i)
            alphas[i] = ((6 - i) * a0 + (i - 1) * a1 + 2) / 5;
    }
    // The 48 index bits are gathered into one word because an index can straddle bytes: texel 5
    // uses bits 15 to 17.
    std::uint64_t bits = 0;
    for (int b = 0; b < 6; ++b)
        bits |= std::uint64_t{block[2 + b]} << (8 * b);
    for (int i = 0; i < 16; ++i)
        texels[i] = (texels[i] & 0xFFFFFF) | alphas[(bits >> (3 * i)) & 7] << 24;
}

// Blocks are stored left to right, then down, and data moves one block per step. A width of 5
// visits bx 0 and 4, the same two blocks levelBytes counts.
void decodeBlocks(const std::uint8_t* data, const Layout& l, std::uint32_t width, std::uint32_t height,
                  std::uint32_t* out)
{
    for (std::uint32_t by = 0; by < height; by += 4) {
        for (std::uint32_t bx = 0; bx < width; bx += 4, data += l.blockBytes) {
            std::uint32_t texels[16];
            if (l.format == D3DFMT_DXT1) {
                colourBlock(data, true, texels);
            } else {
                // The first 8 bytes hold alpha and the next 8 colour. Colour is decoded first
                // because the alpha step replaces only the top byte of texels already filled.
                colourBlock(data + 8, false, texels);
                if (l.format == D3DFMT_DXT3)
                    explicitAlpha(data, texels);
                else
                    interpolatedAlpha(data, texels);
            }
            // Blocks hang over the edge of levels that are not multiples of 4.
            for (std::uint32_t y = 0; y < 4 && by + y < height; ++y)
                for (std::uint32_t x = 0; x < 4 && bx + x < width; ++x)
                    out[std::size_t{by + y} * width + bx + x] = texels[y * 4 + x];
        }
    }
}

} // namespace

bool readDds(const std::uint8_t* data, std::size_t size, Image& out, std::string& error, const SizeLimits& limits)
{
    // The length test must stay first, as the other two read from data.
    if (size < kHeaderBytes || std::memcmp(data, "DDS ", 4) != 0 || read32(data + 4) != 124) {
        error = size < kHeaderBytes ? "DDS: file too short for its header" : "DDS: not a DDS header";
        return false;
    }
    const Header h = parseHeader(data);
    Layout layout{};
    std::uint32_t levels = 1;
    // The layout is chosen first because checkHeader needs its block or texel size to add up the
    // levels.
    if (!chooseLayout(h, layout, error) || !checkHeader(size, h, layout, limits, levels, error))
        return false;

    out.width = h.width;
    out.height = h.height;
    out.sourceFormat = layout.format;
    out.fileFormat = D3DXIFF_DDS;
    out.mips.clear();
    if (limits.headerOnly) {
        // levels is at least 1 here, so the subtraction cannot wrap.
        out.mips.resize(levels - 1);  // each empty: the count alone
        return true;
    }
    out.mips.reserve(levels - 1);
    const std::uint8_t* at = data + kHeaderBytes;
    for (std::uint32_t i = 0; i < levels; ++i) {
        const std::uint32_t w = levelSide(h.width, i), hh = levelSide(h.height, i);
        // The top level goes into pixels and the smaller ones into mips, so mips[0] is level 1.
        std::vector<std::uint32_t>& level = i == 0 ? out.pixels : out.mips.emplace_back();
        level.resize(std::size_t{w} * hh);
        if (layout.blockBytes)
            decodeBlocks(at, layout, w, hh, level.data());
        else
            decodeTexels(at, layout, w, hh, level.data());
        at += levelBytes(layout, w, hh);
    }
    return true;
}

} // namespace compat::image
