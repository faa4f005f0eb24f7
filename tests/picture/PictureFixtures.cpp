// The fixture writers of PictureFixtures.h.
#include "PictureFixtures.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace picture_test {
namespace {

void put16(Bytes& b, std::uint32_t v)
{
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void put32(Bytes& b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
void putPixel(Bytes& b, std::uint32_t p, int bitsPerPixel)
{
    b.push_back(p & 0xFF);
    b.push_back((p >> 8) & 0xFF);
    b.push_back((p >> 16) & 0xFF);
    if (bitsPerPixel == 32)
        b.push_back(p >> 24);
}

// A JPEG compressor writing to memory, set to the library's defaults for a
// grey or RGB picture; callers adjust it before write().
struct MemoryJpeg {
    MemoryJpeg(int width, int height, bool grey, bool cmyk = false)
    {
        encoder.err = jpeg_std_error(&errors);
        jpeg_create_compress(&encoder);
        jpeg_mem_dest(&encoder, &buffer, &size);
        encoder.image_width = width;
        encoder.image_height = height;
        encoder.input_components = grey ? 1 : cmyk ? 4 : 3;
        encoder.in_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
        jpeg_set_defaults(&encoder);
    }
    ~MemoryJpeg()
    {
        jpeg_destroy_compress(&encoder);
        std::free(buffer);
    }
    MemoryJpeg(const MemoryJpeg&) = delete;
    MemoryJpeg& operator=(const MemoryJpeg&) = delete;

    // Compresses the rows fill(y, row) writes and returns the file.
    template <typename Fill> Bytes write(Fill fill)
    {
        jpeg_start_compress(&encoder, TRUE);
        std::vector<unsigned char> row(std::size_t(encoder.image_width) * std::size_t(encoder.input_components));
        for (int y = 0; y < int(encoder.image_height); ++y) {
            fill(y, row.data());
            JSAMPROW rows[1] = {row.data()};
            jpeg_write_scanlines(&encoder, rows, 1);
        }
        jpeg_finish_compress(&encoder);
        return Bytes(buffer, buffer + size);
    }

    jpeg_compress_struct encoder{};
    jpeg_error_mgr errors{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

} // namespace

namespace {

Bytes writeJpeg(int width, int height, const Pixels& pixels, int quality, bool grey, bool progressive,
                bool subsampled)
{
    MemoryJpeg jpeg(width, height, grey);
    jpeg_compress_struct& encoder = jpeg.encoder;
    jpeg_set_quality(&encoder, quality, TRUE);
    // Full-resolution colour unless asked, so flat blocks come back flat.
    for (int c = 0; c < encoder.num_components && !subsampled; ++c)
        encoder.comp_info[c].h_samp_factor = encoder.comp_info[c].v_samp_factor = 1;
    if (progressive)
        jpeg_simple_progression(&encoder);
    return jpeg.write([&](int y, unsigned char* row) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[y * width + x];
            if (grey) {
                row[x] = p & 0xFF;
            } else {
                row[x * 3] = (p >> 16) & 0xFF;
                row[x * 3 + 1] = (p >> 8) & 0xFF;
                row[x * 3 + 2] = p & 0xFF;
            }
        }
    });
}

} // namespace

Bytes makeJpeg(int width, int height, const Pixels& pixels, int quality, bool grey, bool progressive)
{
    return writeJpeg(width, height, pixels, quality, grey, progressive, false);
}

Bytes makeSubsampledJpeg(int width, int height, const Pixels& pixels, int quality, bool progressive)
{
    return writeJpeg(width, height, pixels, quality, false, progressive, true);
}

Bytes makeCmykJpeg(int width, int height, const Pixels& pixels)
{
    MemoryJpeg jpeg(width, height, false, true);
    // Cyan at twice the others' height: the decoder hands out rows in pairs.
    jpeg.encoder.comp_info[0].v_samp_factor = 2;
    return jpeg.write([&](int y, unsigned char* row) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[y * width + x];
            row[x * 4] = (p >> 16) & 0xFF;
            row[x * 4 + 1] = (p >> 8) & 0xFF;
            row[x * 4 + 2] = p & 0xFF;
            row[x * 4 + 3] = 255;
        }
    });
}

Bytes makeArithmeticJpeg(int width, int height, std::uint32_t seed)
{
    MemoryJpeg jpeg(width, height, false);
    jpeg.encoder.arith_code = TRUE;
    return jpeg.write([&](int y, unsigned char* row) {
        for (int x = 0; x < width * 3; ++x)
            row[x] = seed ? static_cast<unsigned char>((std::uint32_t(x) * 2654435761u + std::uint32_t(y) * seed) >> 24)
                          : 0x60;
    });
}

Bytes makeManyScanJpeg(int width, int height)
{
    MemoryJpeg jpeg(width, height, true);
    jpeg_compress_struct& encoder = jpeg.encoder;
    std::vector<jpeg_scan_info> scans;
    scans.push_back({1, {0}, 0, 0, 0, 0});
    for (int k = 1; k < 64; ++k) {
        scans.push_back({1, {0}, k, k, 0, 9});
        for (int bit = 9; bit > 0; --bit)
            scans.push_back({1, {0}, k, k, bit, bit - 1});
    }
    encoder.scan_info = scans.data();
    encoder.num_scans = static_cast<int>(scans.size());
    return jpeg.write([&](int y, unsigned char* row) {
        for (int x = 0; x < width; ++x)
            row[x] = static_cast<unsigned char>((x * 7 + y * 13) & 0xFF);
    });
}

Bytes makePng(int width, int height, const Pixels& pixels, bool alpha)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    std::vector<unsigned char> source;
    for (std::uint32_t p : pixels)
        putPixel(source, p, alpha ? 32 : 24);
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, source.data(), 0, nullptr));
    Bytes bytes(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, source.data(), 0, nullptr));
    bytes.resize(size);
    return bytes;
}

Bytes makeBmp(int width, int height, const Pixels& pixels, int bitsPerPixel, bool topDown)
{
    const int rowBytes = ((width * bitsPerPixel + 31) / 32) * 4;
    Bytes b{'B', 'M'};
    put32(b, 14 + 40 + rowBytes * height);
    put32(b, 0);
    put32(b, 14 + 40);
    put32(b, 40);
    put32(b, width);
    put32(b, topDown ? -height : height);
    put16(b, 1);
    put16(b, bitsPerPixel);
    for (int i = 0; i < 6; ++i)
        put32(b, 0); // no compression, sizes and palette left to the reader
    for (int r = 0; r < height; ++r) {
        const int y = topDown ? r : height - 1 - r;
        const std::size_t start = b.size();
        for (int x = 0; x < width; ++x)
            putPixel(b, pixels[y * width + x], bitsPerPixel);
        b.resize(start + rowBytes, 0);
    }
    return b;
}

Bytes makeTga(int width, int height, const Pixels& pixels, int bitsPerPixel, bool rle, bool topOrigin)
{
    Bytes b{0, 0, static_cast<std::uint8_t>(rle ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16(b, width);
    put16(b, height);
    b.push_back(bitsPerPixel);
    b.push_back((bitsPerPixel == 32 ? 8 : 0) | (topOrigin ? 0x20 : 0));
    Pixels order;
    for (int r = 0; r < height; ++r) {
        const int y = topOrigin ? r : height - 1 - r;
        order.insert(order.end(), pixels.begin() + y * width, pixels.begin() + (y + 1) * width);
    }
    if (!rle) {
        for (std::uint32_t p : order)
            putPixel(b, p, bitsPerPixel);
        return b;
    }
    // Runs of equal pixels as run packets, the rest as raw packets.
    std::size_t i = 0;
    while (i < order.size()) {
        std::size_t run = 1;
        while (i + run < order.size() && run < 128 && order[i + run] == order[i])
            ++run;
        if (run > 1) {
            b.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
            putPixel(b, order[i], bitsPerPixel);
            i += run;
            continue;
        }
        std::size_t raw = 1;
        while (i + raw < order.size() && raw < 128 && order[i + raw] != order[i + raw - 1])
            ++raw;
        b.push_back(static_cast<std::uint8_t>(raw - 1));
        for (std::size_t k = 0; k < raw; ++k)
            putPixel(b, order[i + k], bitsPerPixel);
        i += raw;
    }
    return b;
}

Bytes makeDds(std::uint32_t width, std::uint32_t height, const DdsFormat& format, std::uint32_t mipCount,
              const Bytes& payload, std::uint32_t caps2, std::uint32_t depth)
{
    Bytes b = {'D', 'D', 'S', ' '};
    const std::uint32_t flags = 0x1007 | (mipCount ? 0x20000u : 0) | (depth ? 0x800000u : 0);
    for (std::uint32_t v : {124u, flags, height, width, 0u, depth, mipCount})
        put32(b, v);
    for (int i = 0; i < 11; ++i)
        put32(b, 0);
    for (std::uint32_t v : {32u, format.flags, format.fourCc, format.bits, format.red, format.green, format.blue,
                            format.alpha})
        put32(b, v);
    const std::uint32_t caps = 0x1000 | (mipCount > 1 ? 0x400008u : 0);
    for (std::uint32_t v : {caps, caps2, 0u, 0u, 0u})
        put32(b, v);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

std::string writeTempFile(const std::string& name, const Bytes& bytes)
{
    // A folder of its own each time: process ids come round again, and a
    // folder left by an earlier run (a FIFO in it, say) must not be reused.
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "picture-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        ADD_FAILURE() << "cannot make a folder from " << pattern << ": " << std::strerror(errno);
    const std::filesystem::path dir = pattern;
    const std::filesystem::path path = dir / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path.string();
}

bool limitAddressSpace(std::uint64_t headroom)
{
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    const rlimit limit{used + static_cast<rlim_t>(headroom), RLIM_INFINITY};
    return pages != 0 && ::setrlimit(RLIMIT_AS, &limit) == 0;
}

} // namespace picture_test
