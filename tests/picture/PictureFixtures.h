// Small picture files made in the test: JPEG and PNG through their libraries,
// BMP and TGA by hand, so every reader sees files whose pixels are known.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace picture_test {

using Bytes = std::vector<std::uint8_t>;
using Pixels = std::vector<std::uint32_t>; // 0xAARRGGBB, top row first

Bytes makeJpeg(int width, int height, const Pixels& pixels, int quality = 95, bool grey = false,
               bool progressive = false);
// Colour at the library's default sampling: chroma at half the size both
// ways, as cameras and editors mostly write it.
Bytes makeSubsampledJpeg(int width, int height, const Pixels& pixels, int quality, bool progressive = false);
// CMYK under an Adobe marker, each pixel stored as C, M, Y = its R, G, B and
// K = 255: inverted ink, which a reader turns back into the same colour.
// Its rows are sampled in pairs.
Bytes makeCmykJpeg(int width, int height, const Pixels& pixels);
// An arithmetic-coded colour JPEG: flat grey for seed 0, else noise.
Bytes makeArithmeticJpeg(int width, int height, std::uint32_t seed);
// A valid greyscale progressive JPEG of 631 scans: each AC coefficient sent
// alone, one bit at a time.
Bytes makeManyScanJpeg(int width, int height);
Bytes makePng(int width, int height, const Pixels& pixels, bool alpha);
// 24 or 32 bits, bottom-up unless topDown.
Bytes makeBmp(int width, int height, const Pixels& pixels, int bitsPerPixel, bool topDown = false);
// 24 or 32 bits true colour; rle packs runs; topOrigin sets the descriptor bit.
Bytes makeTga(int width, int height, const Pixels& pixels, int bitsPerPixel, bool rle, bool topOrigin);

// Limits this process's address space to what it uses now plus headroom
// bytes; for a child that is to run short of memory. False if it cannot.
bool limitAddressSpace(std::uint64_t headroom);

// A DDS header (pixel format as the file gives it: flags, four-character
// code, bit count and masks) and then payload as the texels of every level.
struct DdsFormat {
    std::uint32_t flags, fourCc, bits, red, green, blue, alpha;
};
constexpr std::uint32_t kDdsRgb = 0x40, kDdsAlphaPixels = 0x1, kDdsAlpha = 0x2, kDdsFourCc = 0x4,
                        kDdsLuminance = 0x20000;
constexpr std::uint32_t ddsCode(const char (&code)[5])
{
    return std::uint32_t(std::uint8_t(code[0])) | std::uint32_t(std::uint8_t(code[1])) << 8 |
           std::uint32_t(std::uint8_t(code[2])) << 16 | std::uint32_t(std::uint8_t(code[3])) << 24;
}
Bytes makeDds(std::uint32_t width, std::uint32_t height, const DdsFormat& format, std::uint32_t mipCount,
              const Bytes& payload, std::uint32_t caps2 = 0, std::uint32_t depth = 0);

// A file in a fresh directory of its own under the test temp dir.
std::string writeTempFile(const std::string& name, const Bytes& bytes);

} // namespace picture_test
