// Image readers for texture files: JPEG, PNG, BMP, TGA and DDS decoded from
// memory into 32-bit 0xAARRGGBB pixels at the file's own size. Each fails one load
// with a message; none ends the process or trusts a size the data cannot back.
#pragma once

#include <d3dx8tex.h>

#include "load_report.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace compat::image {

// Larger pictures are refused before anything is allocated for them.
constexpr std::uint32_t kMaxSide = 16384;
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 26; // 256 MB of pixels

// The largest picture one read takes, checked on the header: the texture
// loader narrows the sides to the device's largest texture when the
// picture is to become one as it is; a fuzzer narrows the pixels.
struct SizeLimits {
    std::uint32_t maxWidth = kMaxSide;
    std::uint32_t maxHeight = kMaxSide;
    std::uint64_t maxPixels = kMaxPixels;
    // Every check made, the sizes and formats given, and nothing decoded:
    // what a picture would cost, from its header alone.
    bool headerOnly = false;
};

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels; // top row first, 0xAARRGGBB, opaque = 0xFF alpha
    D3DFORMAT sourceFormat = D3DFMT_UNKNOWN; // how the file stores its pixels
    D3DXIMAGE_FILEFORMAT fileFormat = D3DXIFF_BMP;
    // Levels below the top that the file itself holds (DDS), each half the
    // size of the one above, rounded down, at least 1.
    std::vector<std::vector<std::uint32_t>> mips;
};

// Each returns false and says why in error; out is then unspecified. A
// failure is the data's (LoadFailure::Data) unless memory ran out, which
// the readers that take a `why` tell (the others throw std::bad_alloc,
// which readImage catches).
bool readJpeg(const std::uint8_t* data, std::size_t size, Image& out, std::string& error,
              const SizeLimits& limits = {}, LoadFailure* why = nullptr);
bool readPng(const std::uint8_t* data, std::size_t size, Image& out, std::string& error,
             const SizeLimits& limits = {}, LoadFailure* why = nullptr);
bool readBmp(const std::uint8_t* data, std::size_t size, Image& out, std::string& error,
             const SizeLimits& limits = {});
bool readTga(const std::uint8_t* data, std::size_t size, Image& out, std::string& error,
             const SizeLimits& limits = {});
// Uncompressed and DXT1/3/5 2D textures with their mip levels, all decoded
// to 0xAARRGGBB; cube and volume maps fail.
bool readDds(const std::uint8_t* data, std::size_t size, Image& out, std::string& error,
             const SizeLimits& limits = {});

// Where a JPEG's rows go as they are decoded, a few at a time.
class JpegRows {
public:
    virtual ~JpegRows() = default;
    // Memory for rows [y, y + count), each `pitch` pixels after the one above.
    virtual std::uint32_t* rows(std::uint32_t y, std::uint32_t count, std::size_t& pitch) = 0;
    // Rows [y, y + count) hold their pixels, still in cache for any work on them.
    virtual void written(std::uint32_t y, std::uint32_t count) = 0;
};

// A JPEG read in two steps, so that its pixels can go straight into memory
// made for them once the header has given their size: readJpeg's reader.
// The data must outlive the decoder.
class JpegDecoder {
public:
    JpegDecoder();
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Every check readJpeg makes before it allocates for the pixels; fills
    // in the picture's sizes and formats, not its pixels.
    bool readHeader(const std::uint8_t* data, std::size_t size, Image& picture, std::string& error,
                    const SizeLimits& limits = {});
    // Every row, top first, after a readHeader that passed.
    bool decode(JpegRows& rows, std::string& error);
    // After a failed step: whether memory ran out, rather than the data
    // being at fault.
    bool outOfMemory() const;

private:
    struct State;
    std::unique_ptr<State> state;
    bool noMemory = false;
};

// Whether the data starts as a JPEG does: readImage hands it to readJpeg.
bool isJpeg(const std::uint8_t* data, std::size_t size);

// Picks the reader from the data's signature; TGA, which has none, is the
// last resort.
bool readImage(const std::uint8_t* data, std::size_t size, Image& out, std::string& error,
               const SizeLimits& limits = {}, LoadFailure* why = nullptr);

// Texture files are pictures; anything larger is not one of ours.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{512} * 1024 * 1024;

// Shared by the readers: refuses empty pictures and those past the limits.
bool checkSize(std::uint64_t width, std::uint64_t height, const SizeLimits& limits, std::string& error);

// What a picture may cost against what its file holds: a megapixel for any
// file, and 1,024 pixels for each of its bytes. A picture is 4 bytes a pixel
// decoded and about as much again as a texture with its mip chain, so a
// file cannot make a load take more than about 10 KB of memory for each of
// its bytes (and 10 MB for any file). JPEG and PNG, whose coding can go
// further, are held to it once their own checks have passed; BMP and TGA
// code at most 128 pixels a byte, DDS 2.
constexpr std::uint64_t kPixelsAnyFile = std::uint64_t{1} << 20;
constexpr std::uint64_t kPixelsPerFileByte = 1024;
bool checkFileCost(std::uint64_t width, std::uint64_t height, std::uint64_t fileBytes, std::string& error);

} // namespace compat::image
