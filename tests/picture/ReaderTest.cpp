// The picture readers on small generated files: pixels, sizes and formats as
// stored, and every damaged file failing its one load with a message.
#include "PictureFixtures.h"

#include <image_readers.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <zlib.h>

using namespace picture_test;
using compat::image::Image;

namespace {

// A 5 x 3 picture (odd width: BMP rows need padding) with distinct texels,
// white, near-white and black among them.
const int kW = 5, kH = 3;
const Pixels kPicture = {
    0xFFFFFFFF, 0xFFFEFFFF, 0xFF000000, 0xFF102030, 0xFFC0B0A0,
    0xFF92260D, 0xFF00FF00, 0xFF0000FF, 0xFFFF0000, 0xFF808080,
    0xFF010203, 0xFFFFFFFE, 0xFF7F7F7F, 0xFFABCDEF, 0xFF123456,
};
const Pixels kAlphaPicture = {
    0x00000000, 0x80FFFFFF, 0xFF000000, 0x01020304, 0xFEC0B0A0,
    0x7F92260D, 0xFF00FF00, 0x000000FF, 0x40FF0000, 0xFF808080,
    0xFF010203, 0xFFFFFFFE, 0x007F7F7F, 0xC0ABCDEF, 0x11123456,
};

bool read(const Bytes& bytes, Image& image, std::string& error)
{
    return compat::image::readImage(bytes.data(), bytes.size(), image, error);
}

struct LosslessCase {
    const char* name;
    Bytes file;
    Pixels expected;
    D3DFORMAT format;
    D3DXIMAGE_FILEFORMAT fileFormat;
};

} // namespace

TEST(PictureReaders, LosslessFormatsGiveTheStoredPixelsAndFormat)
{
    const LosslessCase cases[] = {
        {"png rgb", makePng(kW, kH, kPicture, false), kPicture, D3DFMT_R8G8B8, D3DXIFF_PNG},
        {"png rgba", makePng(kW, kH, kAlphaPicture, true), kAlphaPicture, D3DFMT_A8R8G8B8, D3DXIFF_PNG},
        {"bmp 24 bottom-up", makeBmp(kW, kH, kPicture, 24), kPicture, D3DFMT_R8G8B8, D3DXIFF_BMP},
        {"bmp 24 top-down", makeBmp(kW, kH, kPicture, 24, true), kPicture, D3DFMT_R8G8B8, D3DXIFF_BMP},
        // A plain 32-bit BMP has no alpha: its fourth byte is ignored.
        {"bmp 32", makeBmp(kW, kH, kAlphaPicture, 32), [] {
             Pixels p = kAlphaPicture;
             for (auto& v : p)
                 v |= 0xFF000000u;
             return p;
         }(), D3DFMT_X8R8G8B8, D3DXIFF_BMP},
        {"tga 24 raw", makeTga(kW, kH, kPicture, 24, false, false), kPicture, D3DFMT_R8G8B8, D3DXIFF_TGA},
        {"tga 24 rle top", makeTga(kW, kH, kPicture, 24, true, true), kPicture, D3DFMT_R8G8B8, D3DXIFF_TGA},
        {"tga 32 raw top", makeTga(kW, kH, kAlphaPicture, 32, false, true), kAlphaPicture, D3DFMT_A8R8G8B8,
         D3DXIFF_TGA},
        {"tga 32 rle", makeTga(kW, kH, kAlphaPicture, 32, true, false), kAlphaPicture, D3DFMT_A8R8G8B8,
         D3DXIFF_TGA},
    };
    for (const LosslessCase& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        std::string error;
        ASSERT_TRUE(read(c.file, image, error)) << error;
        EXPECT_EQ(image.width, unsigned(kW));
        EXPECT_EQ(image.height, unsigned(kH));
        EXPECT_EQ(image.pixels, c.expected);
        EXPECT_EQ(image.sourceFormat, c.format);
        EXPECT_EQ(image.fileFormat, c.fileFormat);
    }
}

TEST(PictureReaders, TgaRunsLongerThanOnePacketAndRightToLeftOrigin)
{
    // 300 equal pixels need three run packets; then flip the columns.
    const int w = 150, h = 2;
    Pixels pixels(w * h, 0xFF336699);
    pixels[0] = 0xFF000001;
    pixels[w * h - 1] = 0xFF000002;
    Bytes file = makeTga(w, h, pixels, 24, true, true);
    Image image;
    std::string error;
    ASSERT_TRUE(read(file, image, error)) << error;
    EXPECT_EQ(image.pixels, pixels);

    file[17] |= 0x10; // right-to-left
    ASSERT_TRUE(read(file, image, error)) << error;
    EXPECT_EQ(image.pixels[w - 1], 0xFF000001u);
    EXPECT_EQ(image.pixels[w], 0xFF000002u);
}

TEST(PictureReaders, BmpPaletteAndBitFields)
{
    // 8-bit palette, 2 colours used, 3 x 2 pixels, bottom-up.
    Bytes pal{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 40 + 8, 0, 0, 0};
    auto put32 = [](Bytes& b, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back((v >> (8 * i)) & 0xFF);
    };
    put32(pal, 40);
    put32(pal, 3);
    put32(pal, 2);
    pal.insert(pal.end(), {1, 0, 8, 0});
    put32(pal, 0);
    put32(pal, 0);
    put32(pal, 0);
    put32(pal, 0);
    put32(pal, 2); // colours used
    put32(pal, 0);
    pal.insert(pal.end(), {0x30, 0x20, 0x10, 0, 0xFF, 0xFF, 0xFF, 0});
    pal.insert(pal.end(), {0, 1, 1, 0, 1, 0, 0, 0}); // bottom row, then top row
    Image image;
    std::string error;
    ASSERT_TRUE(read(pal, image, error)) << error;
    EXPECT_EQ(image.pixels, (Pixels{0xFFFFFFFF, 0xFF102030, 0xFF102030, 0xFF102030, 0xFFFFFFFF, 0xFFFFFFFF}));

    // 16-bit 5-6-5 bit fields, one pixel of each pure channel and white.
    Bytes bf{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 40 + 12, 0, 0, 0};
    put32(bf, 40);
    put32(bf, 4);
    put32(bf, static_cast<std::uint32_t>(-1)); // top-down
    bf.insert(bf.end(), {1, 0, 16, 0});
    put32(bf, 3); // bit fields
    for (int i = 0; i < 5; ++i)
        put32(bf, 0);
    put32(bf, 0xF800);
    put32(bf, 0x07E0);
    put32(bf, 0x001F);
    bf.insert(bf.end(), {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF});
    ASSERT_TRUE(read(bf, image, error)) << error;
    EXPECT_EQ(image.pixels, (Pixels{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}));
    EXPECT_EQ(image.sourceFormat, D3DFMT_R5G6B5);
}

TEST(PictureReaders, JpegDecodesNearTheSourceWithOpaqueAlpha)
{
    // Flat 8 x 8 blocks survive compression almost exactly.
    const int w = 32, h = 16;
    Pixels pixels(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[y * w + x] = (x < 16) ? 0xFFFFFFFF : (y < 8 ? 0xFF92260D : 0xFF2050A0);
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        Image image;
        std::string error;
        ASSERT_TRUE(read(makeJpeg(w, h, pixels, 100, false, progressive), image, error)) << error;
        ASSERT_EQ(image.width, unsigned(w));
        ASSERT_EQ(image.height, unsigned(h));
        EXPECT_EQ(image.sourceFormat, D3DFMT_R8G8B8);
        EXPECT_EQ(image.fileFormat, D3DXIFF_JPG);
        for (int i = 0; i < w * h; ++i) {
            ASSERT_EQ(image.pixels[i] >> 24, 0xFFu);
            for (int shift : {0, 8, 16})
                ASSERT_NEAR(int((image.pixels[i] >> shift) & 0xFF), int((pixels[i] >> shift) & 0xFF), 6) << i;
        }
        // Pure white at quality 100 stays pure white, so a white key can match it.
        EXPECT_EQ(image.pixels[w * 4 + 4], 0xFFFFFFFFu);
    }

    Image grey;
    std::string error;
    ASSERT_TRUE(read(makeJpeg(8, 8, Pixels(64, 0xFF000080), 100, true), grey, error)) << error;
    EXPECT_EQ(grey.sourceFormat, D3DFMT_L8);
    EXPECT_NEAR(int(grey.pixels[0] & 0xFF), 0x80, 2);
    EXPECT_EQ(grey.pixels[0] & 0xFF, (grey.pixels[0] >> 16) & 0xFF);
}

TEST(PictureReaders, DamagedJpegsFailTheirLoadAndTheNextLoadWorks)
{
    const Pixels pixels(64 * 64, 0xFF4080C0);
    const Bytes good = makeJpeg(64, 64, pixels, 90);
    std::vector<std::pair<const char*, Bytes>> bad;
    bad.push_back({"empty", {}});
    bad.push_back({"signature only", {0xFF, 0xD8, 0xFF}});
    bad.push_back({"half", Bytes(good.begin(), good.begin() + good.size() / 2)});
    bad.push_back({"no end marker", Bytes(good.begin(), good.end() - 2)});
    Bytes garbage = good;
    for (std::size_t i = garbage.size() / 2; i < garbage.size() - 2; ++i)
        garbage[i] = static_cast<std::uint8_t>(i * 37);
    bad.push_back({"garbage entropy data", garbage});
    // Frame header claiming 60000 x 60000 (beyond the side limit).
    Bytes huge = good;
    for (std::size_t i = 2; i + 8 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = 0xEA, huge[i + 6] = 0x60, huge[i + 7] = 0xEA, huge[i + 8] = 0x60;
            break;
        }
    }
    bad.push_back({"huge frame", huge});

    for (const auto& [name, bytes] : bad) {
        SCOPED_TRACE(name);
        Image image;
        std::string error;
        EXPECT_FALSE(compat::image::readJpeg(bytes.data(), bytes.size(), image, error));
        EXPECT_NE(error.find("JPEG"), std::string::npos) << error;
        if (std::string(name) == "huge frame") {
            EXPECT_NE(error.find("too large"), std::string::npos) << error;
        }
        std::printf("%s: %s\n", name, error.c_str());
        // The decoder is left in no state that spoils the next file.
        ASSERT_TRUE(compat::image::readJpeg(good.data(), good.size(), image, error)) << error;
        EXPECT_EQ(image.width, 64u);
    }
}

namespace {

// Where the two-byte marker 0xFF code first starts, from the end when last.
std::size_t findMarker(const Bytes& file, std::uint8_t code, bool last = false)
{
    std::size_t found = file.size();
    for (std::size_t i = 2; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == code) {
            found = i;
            if (!last)
                break;
        }
    return found;
}

Bytes inserted(Bytes file, std::size_t at, const Bytes& extra)
{
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), extra.begin(), extra.end());
    return file;
}

} // namespace

TEST(PictureReaders, JpegWarningsThatKeepEveryPixelPassOthersFail)
{
    Pixels pixels(32 * 16);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x010305);
    const Bytes clean = makeJpeg(32, 16, pixels, 90);
    Image expected;
    std::string error;
    ASSERT_TRUE(compat::image::readJpeg(clean.data(), clean.size(), expected, error)) << error;

    const std::size_t scan = findMarker(clean, 0xDA), end = findMarker(clean, 0xD9, true);
    ASSERT_LT(scan, clean.size());
    ASSERT_EQ(end, clean.size() - 2);
    Bytes newerJfif = clean;
    ASSERT_EQ(std::string(newerJfif.begin() + 6, newerJfif.begin() + 10), "JFIF");
    newerJfif[11] = 2; // revision 2.01

    const std::pair<const char*, Bytes> harmless[] = {
        {"bytes before the scan's marker", inserted(clean, scan, {0x00, 0x11, 0x22})},
        {"bytes before the end marker", inserted(clean, end, {0x5A, 0x5A})},
        {"unknown JFIF revision", newerJfif},
    };
    for (const auto& [name, bytes] : harmless) {
        SCOPED_TRACE(name);
        Image image;
        ASSERT_TRUE(compat::image::readJpeg(bytes.data(), bytes.size(), image, error)) << error;
        EXPECT_EQ(image.width, expected.width);
        EXPECT_EQ(image.pixels, expected.pixels);
    }

    // Data that ends or breaks inside the scan loses pixels and still fails.
    const std::size_t middle = scan + (end - scan) / 2;
    const std::pair<const char*, Bytes> harmful[] = {
        {"ends mid-scan", Bytes(clean.begin(), clean.begin() + static_cast<std::ptrdiff_t>(middle))},
        {"end marker mid-scan", inserted(clean, middle, {0xFF, 0xD9})},
    };
    for (const auto& [name, bytes] : harmful) {
        SCOPED_TRACE(name);
        Image image;
        EXPECT_FALSE(compat::image::readJpeg(bytes.data(), bytes.size(), image, error));
        EXPECT_NE(error.find("remature end"), std::string::npos) << error; // of file, of data segment
    }
}

TEST(PictureReaders, JpegWithHundredsOfScansIsRefused)
{
    // Each scan rereads the whole picture, so a small file could cost minutes.
    const Bytes file = makeManyScanJpeg(16, 16);
    Image image;
    std::string error;
    EXPECT_FALSE(compat::image::readJpeg(file.data(), file.size(), image, error));
    EXPECT_NE(error.find("scans"), std::string::npos) << error;
    // The usual progressive file (about ten scans) is fine.
    const Bytes usual = makeJpeg(16, 16, Pixels(256, 0xFF808080), 90, false, true);
    EXPECT_TRUE(compat::image::readJpeg(usual.data(), usual.size(), image, error)) << error;
}

TEST(PictureReaders, EveryCutShortFileFails)
{
    const Bytes files[] = {
        makeJpeg(kW, kH, kPicture, 90),
        makePng(kW, kH, kAlphaPicture, true),
        makeBmp(kW, kH, kPicture, 24),
        makeTga(kW, kH, kPicture, 24, false, false),
        makeTga(kW, kH, kAlphaPicture, 32, true, true),
        [] {
            // A DDS with its second level: cut anywhere, one level lacks texels.
            Bytes texels;
            for (std::uint32_t p : kAlphaPicture)
                for (int shift : {0, 8, 16, 24})
                    texels.push_back(static_cast<std::uint8_t>(p >> shift));
            texels.resize(texels.size() + 2 * 4, 0x55);
            return makeDds(kW, kH, {0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 2, texels);
        }(),
    };
    for (const Bytes& file : files) {
        for (std::size_t length = 0; length < file.size(); ++length) {
            Image image;
            std::string error;
            EXPECT_FALSE(compat::image::readImage(file.data(), length, image, error))
                << "format " << int(file[0]) << ", cut at " << length << " of " << file.size();
        }
    }
}

TEST(PictureReaders, SizesTheDataCannotHoldAreRefused)
{
    Image image;
    std::string error;
    // BMP and TGA headers claiming 4000 x 4000 (within the pixel limit) with
    // no pixels behind them.
    Bytes bmp = makeBmp(1, 1, {0xFF000000}, 24);
    bmp[18] = 0xA0, bmp[19] = 0x0F, bmp[22] = 0xA0, bmp[23] = 0x0F;
    EXPECT_FALSE(compat::image::readBmp(bmp.data(), bmp.size(), image, error));
    EXPECT_NE(error.find("cut off"), std::string::npos) << error;
    Bytes tga = makeTga(2, 2, Pixels(4, 0xFF000000), 24, true, false);
    tga[12] = 0xA0, tga[13] = 0x0F, tga[14] = 0xA0, tga[15] = 0x0F;
    EXPECT_FALSE(compat::image::readTga(tga.data(), tga.size(), image, error));
    EXPECT_NE(error.find("too short"), std::string::npos) << error;
    // A PNG header of 8000 x 8000 (with a valid checksum) in a few dozen bytes:
    // more than its data could inflate to.
    Bytes png = makePng(1, 1, {0xFF000000}, false);
    png[16] = 0, png[17] = 0, png[18] = 0x1F, png[19] = 0x40;
    png[20] = 0, png[21] = 0, png[22] = 0x1F, png[23] = 0x40;
    const uLong crc = crc32(0, png.data() + 12, 17);
    png[29] = (crc >> 24) & 0xFF, png[30] = (crc >> 16) & 0xFF, png[31] = (crc >> 8) & 0xFF, png[32] = crc & 0xFF;
    EXPECT_FALSE(compat::image::readPng(png.data(), png.size(), image, error));
    EXPECT_NE(error.find("more pixels"), std::string::npos) << error;
    // Limits a caller sets are honoured.
    const Bytes small = makePng(kW, kH, kPicture, false);
    EXPECT_FALSE(compat::image::readImage(small.data(), small.size(), image, error, {.maxPixels = kW * kH - 1}));
    EXPECT_TRUE(compat::image::readImage(small.data(), small.size(), image, error, {.maxPixels = kW * kH}));
    EXPECT_FALSE(compat::image::readImage(small.data(), small.size(), image, error, {.maxWidth = kW - 1}));
    EXPECT_NE(error.find("picture too large (5 x 3; at most 4 x 16384)"), std::string::npos) << error;
    EXPECT_FALSE(compat::image::readImage(small.data(), small.size(), image, error, {.maxHeight = kH - 1}));
    EXPECT_TRUE(compat::image::readImage(small.data(), small.size(), image, error, {.maxWidth = kW, .maxHeight = kH}));
}

namespace {

// A flat 1-bit grey PNG: rows of zero bits deflate about a thousand to one.
Bytes oneBitPng(std::uint32_t width, std::uint32_t height)
{
    const auto big = [](Bytes& b, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    const auto chunk = [&](Bytes& b, const char* kind, const Bytes& body) {
        big(b, static_cast<std::uint32_t>(body.size()));
        Bytes typed(kind, kind + 4);
        typed.insert(typed.end(), body.begin(), body.end());
        b.insert(b.end(), typed.begin(), typed.end());
        big(b, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
    };
    Bytes header;
    big(header, width);
    big(header, height);
    header.insert(header.end(), {1, 0, 0, 0, 0});
    const std::vector<std::uint8_t> rows(std::size_t{height} * ((width + 7) / 8 + 1), 0);
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()), 9);
    packed.resize(packedSize);
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});
    return png;
}

} // namespace

TEST(PictureReaders, APictureMayHoldAMegapixelAnd1024PixelsAByteOfItsFile)
{
    // 8192 x 8192 in 8 KB would be 256 MB of pixels, and as much again as a
    // texture: refused from the header, as for any picture its file cannot
    // pay for.
    const Bytes huge = oneBitPng(8192, 8192);
    ASSERT_LT(huge.size(), std::size_t{16384});
    Image image;
    std::string error;
    EXPECT_FALSE(read(huge, image, error));
    EXPECT_EQ(error, "PNG: picture too large for its file (8192 x 8192 from " + std::to_string(huge.size()) +
                         " bytes; at most " + std::to_string((1u << 20) + 1024 * huge.size()) + " pixels)");
    EXPECT_TRUE(image.pixels.empty());
    // A megapixel is within what any file may hold; past it, the bytes pay.
    const Bytes megapixel = oneBitPng(1024, 1024);
    ASSERT_LT(megapixel.size(), std::size_t{1024});
    EXPECT_TRUE(read(megapixel, image, error)) << error;
    EXPECT_EQ(image.pixels.size(), std::size_t{1} << 20);
    const Bytes past = oneBitPng(8192, 256);
    ASSERT_LT(past.size(), std::size_t{1024});
    EXPECT_FALSE(read(past, image, error)) << past.size() << " bytes";
    EXPECT_NE(error.find("PNG: picture too large for its file (8192 x 256 from"), std::string::npos) << error;
}

TEST(PictureReaders, ArithmeticCodedJpegsLoadWhereTheirDataCanHoldThePicture)
{
    // Noise needs bits for every block; a flat picture of a million pixels
    // is within what any file may have; 8192 x 8192 flat is not (PictureMemory).
    const struct {
        int width, height;
        std::uint32_t seed;
    } cases[] = {{256, 192, 7}, {1024, 1024, 0}};
    for (const auto& c : cases) {
        const Bytes file = makeArithmeticJpeg(c.width, c.height, c.seed);
        Image image;
        std::string error;
        ASSERT_TRUE(read(file, image, error)) << c.width << " x " << c.height << ": " << error;
        EXPECT_EQ(image.width, std::uint32_t(c.width));
        EXPECT_EQ(image.height, std::uint32_t(c.height));
        if (c.seed == 0) {
            EXPECT_NEAR(int(image.pixels[image.pixels.size() / 2] & 0xFF), 0x60, 2);
        }
    }
}

TEST(PictureReaders, UnknownDataIsNoPicture)
{
    const std::string text = "this is a text file, not a picture at all";
    Image image;
    std::string error;
    EXPECT_FALSE(compat::image::readImage(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), image,
                                          error));
    EXPECT_FALSE(error.empty());
}
