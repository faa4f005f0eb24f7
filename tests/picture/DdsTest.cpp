// DDS textures on hand-built files: every uncompressed layout and DXT1/3/5
// block mode decoded to known 0xAARRGGBB texels, the file's own mip levels
// reaching the texture, and every header the reader does not take failing
// with a message that says why.
#include "PictureDevice.h"
#include "PictureFixtures.h"

#include <d3dx8.h>
#include <image_readers.h>

#include <gtest/gtest.h>

#include <tuple>

using namespace picture_test;
using compat::image::Image;

namespace {

constexpr DdsFormat kA8R8G8B8 = {kDdsRgb | kDdsAlphaPixels, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
constexpr DdsFormat kDxt1 = {kDdsFourCc, ddsCode("DXT1"), 0, 0, 0, 0, 0};
constexpr DdsFormat kDxt3 = {kDdsFourCc, ddsCode("DXT3"), 0, 0, 0, 0, 0};
constexpr DdsFormat kDxt5 = {kDdsFourCc, ddsCode("DXT5"), 0, 0, 0, 0, 0};

void put(Bytes& b, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Texels as stored, each `bytes` wide.
Bytes texels(std::initializer_list<std::uint32_t> values, int bytes)
{
    Bytes b;
    for (std::uint32_t v : values)
        put(b, v, bytes);
    return b;
}

// A colour block: two 5:6:5 end points and index i % 4 for texel i.
Bytes colourBlock(std::uint16_t c0, std::uint16_t c1)
{
    Bytes b;
    put(b, c0, 2);
    put(b, c1, 2);
    put(b, 0xE4E4E4E4u, 4);
    return b;
}

Bytes joined(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Image readOk(const Bytes& file)
{
    Image image;
    std::string error;
    EXPECT_TRUE(compat::image::readImage(file.data(), file.size(), image, error)) << error;
    return image;
}

} // namespace

TEST(PictureDds, UncompressedLayoutsGiveTheStoredColours)
{
    const struct {
        const char* name;
        DdsFormat format;
        Bytes texels; // 2 x 1
        D3DFORMAT sourceFormat;
        std::uint32_t expected[2];
    } cases[] = {
        {"A8R8G8B8", kA8R8G8B8, texels({0x80102030, 0x00FFFFFF}, 4), D3DFMT_A8R8G8B8, {0x80102030, 0x00FFFFFF}},
        // Without the alpha flag the top byte is padding.
        {"X8R8G8B8", {kDdsRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}, texels({0x00102030, 0x12ABCDEF}, 4),
         D3DFMT_X8R8G8B8, {0xFF102030, 0xFFABCDEF}},
        {"R8G8B8", {kDdsRgb, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0}, texels({0x102030, 0xABCDEF}, 3), D3DFMT_R8G8B8,
         {0xFF102030, 0xFFABCDEF}},
        // Channels scaled to 8 bits with rounding: 16 of 31 is 0x84, 32 of 63 is 0x82.
        {"R5G6B5", {kDdsRgb, 0, 16, 0xF800, 0x7E0, 0x1F, 0}, texels({0xF81F, 0x8410}, 2), D3DFMT_R5G6B5,
         {0xFFFF00FF, 0xFF848284}},
        {"A1R5G5B5", {kDdsRgb | kDdsAlphaPixels, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000}, texels({0xFC00, 0x03FF}, 2),
         D3DFMT_A1R5G5B5, {0xFFFF0000, 0x0000FFFF}},
        {"X1R5G5B5", {kDdsRgb, 0, 16, 0x7C00, 0x3E0, 0x1F, 0}, texels({0x03E0, 0x8000}, 2), D3DFMT_X1R5G5B5,
         {0xFF00FF00, 0xFF000000}},
        {"A4R4G4B4", {kDdsRgb | kDdsAlphaPixels, 0, 16, 0xF00, 0xF0, 0xF, 0xF000}, texels({0x8F31, 0x0ABC}, 2),
         D3DFMT_A4R4G4B4, {0x88FF3311, 0x00AABBCC}},
        {"L8", {kDdsLuminance, 0, 8, 0xFF, 0, 0, 0}, texels({0x00, 0x9A}, 1), D3DFMT_L8, {0xFF000000, 0xFF9A9A9A}},
        {"A8L8", {kDdsLuminance | kDdsAlphaPixels, 0, 16, 0xFF, 0, 0, 0xFF00}, texels({0x409A, 0xFF00}, 2),
         D3DFMT_A8L8, {0x409A9A9A, 0xFF000000}},
        // Alpha only: black where it is not clear.
        {"A8", {kDdsAlpha, 0, 8, 0, 0, 0, 0xFF}, texels({0x00, 0xC0}, 1), D3DFMT_A8, {0x00000000, 0xC0000000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image = readOk(makeDds(2, 1, c.format, 0, c.texels));
        EXPECT_EQ(image.fileFormat, D3DXIFF_DDS);
        EXPECT_EQ(image.sourceFormat, c.sourceFormat);
        ASSERT_EQ(image.pixels.size(), 2u);
        EXPECT_EQ(image.pixels[0], c.expected[0]);
        EXPECT_EQ(image.pixels[1], c.expected[1]);
        EXPECT_TRUE(image.mips.empty());
    }
}

TEST(PictureDds, CompressedBlocksDecodeInEachMode)
{
    // Each 4 x 4 block's rows use palette entries 0, 1, 2, 3 from left to right.
    const auto row = [](const Image& image, int y) {
        return std::vector<std::uint32_t>(image.pixels.begin() + y * 4, image.pixels.begin() + y * 4 + 4);
    };
    using Row = std::vector<std::uint32_t>;

    // DXT1, first end point larger: four colours, thirds between red and blue.
    Image four = readOk(makeDds(4, 4, kDxt1, 0, colourBlock(0xF800, 0x001F)));
    EXPECT_EQ(four.sourceFormat, D3DFMT_DXT1);
    EXPECT_EQ(row(four, 0), (Row{0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA}));
    EXPECT_EQ(row(four, 3), row(four, 0));
    // DXT1, first end point not larger: three colours and transparent black.
    Image three = readOk(makeDds(4, 4, kDxt1, 0, colourBlock(0x001F, 0xF800)));
    EXPECT_EQ(row(three, 1), (Row{0xFF0000FF, 0xFFFF0000, 0xFF800080, 0x00000000}));

    // DXT3: four bits of alpha a texel (0, 1, ..., 15 times 17); its colour
    // block has four colours whatever the end points' order.
    Bytes alphas;
    for (int i = 0; i < 16; i += 2)
        alphas.push_back(static_cast<std::uint8_t>(i | (i + 1) << 4));
    Image dxt3 = readOk(makeDds(4, 4, kDxt3, 0, joined(alphas, colourBlock(0x001F, 0xF800))));
    EXPECT_EQ(dxt3.sourceFormat, D3DFMT_DXT3);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(dxt3.pixels[i] >> 24, std::uint32_t(i * 17)) << i;
    EXPECT_EQ(dxt3.pixels[3] & 0xFFFFFF, 0xAA0055u);

    // DXT5: texel i takes alpha index i % 8; eight interpolated alphas when
    // the first end point is larger, else six and then 0 and 255.
    const auto dxt5 = [&](std::uint8_t a0, std::uint8_t a1) {
        Bytes block = {a0, a1};
        std::uint64_t bits = 0;
        for (int i = 0; i < 16; ++i)
            bits |= std::uint64_t(i % 8) << (3 * i);
        put(block, bits, 6);
        return readOk(makeDds(4, 4, kDxt5, 0, joined(block, colourBlock(0xF800, 0x001F))));
    };
    const std::uint32_t eight[8] = {255, 0, 219, 182, 146, 109, 73, 36};
    const std::uint32_t six[8] = {0, 255, 51, 102, 153, 204, 0, 255};
    const Image descending = dxt5(255, 0), ascending = dxt5(0, 255);
    EXPECT_EQ(descending.sourceFormat, D3DFMT_DXT5);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(descending.pixels[i] >> 24, eight[i % 8]) << i;
        EXPECT_EQ(ascending.pixels[i] >> 24, six[i % 8]) << i;
    }
    EXPECT_EQ(descending.pixels[2] & 0xFFFFFF, 0xAA0055u);
}

TEST(PictureDds, MipLevelsOfTheFileReachTheTexture)
{
    // 5 x 3 DXT1 with its whole chain (5 x 3, 2 x 1, 1 x 1): blocks hang
    // over the edges, each level its own colour.
    const Bytes payload = joined(joined(joined(colourBlock(0xF800, 0xF800), colourBlock(0xF800, 0xF800)),
                                        colourBlock(0x07E0, 0x07E0)),
                                 colourBlock(0x001F, 0x001F));
    const Image image = readOk(makeDds(5, 3, kDxt1, 3, payload));
    ASSERT_EQ(image.pixels.size(), 15u);
    EXPECT_EQ(image.pixels[14], 0xFFFF0000u);
    ASSERT_EQ(image.mips.size(), 2u);
    EXPECT_EQ(image.mips[0], (std::vector<std::uint32_t>{0xFF00FF00, 0xFF00FF00}));
    EXPECT_EQ(image.mips[1], (std::vector<std::uint32_t>{0xFF0000FF}));

    // Through the loader: a level boxed from red would be red, not blue.
    FakeDevice device;
    const std::string path = writeTempFile("chain.dds", makeDds(5, 3, kDxt1, 3, payload));
    D3DXIMAGE_INFO info{};
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileExA(&device, path.c_str(), 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                           D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &texture),
              D3D_OK);
    FakeTexture* fake = static_cast<FakeTexture*>(texture);
    EXPECT_EQ(fake->format, D3DFMT_A8R8G8B8);
    ASSERT_EQ(fake->GetLevelCount(), 3u);
    EXPECT_EQ(fake->texel(0, 4, 2), 0xFFFF0000u);
    EXPECT_EQ(fake->texel(1, 1, 0), 0xFF00FF00u);
    EXPECT_EQ(fake->texel(2, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(info.MipLevels, 3u);
    EXPECT_EQ(info.Format, D3DFMT_DXT1);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
    texture->Release();

    // The key reaches the file's own levels as well, each matched exactly.
    ASSERT_EQ(D3DXCreateTextureFromFileExA(&device, path.c_str(), 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                           D3DX_DEFAULT, D3DX_DEFAULT, 0xFF00FF00, nullptr, nullptr, &texture),
              D3D_OK);
    fake = static_cast<FakeTexture*>(texture);
    EXPECT_EQ(fake->texel(0, 4, 2), 0xFFFF0000u);
    EXPECT_EQ(fake->texel(1, 0, 0), 0x00000000u);
    EXPECT_EQ(fake->texel(1, 1, 0), 0x00000000u);
    EXPECT_EQ(fake->texel(2, 0, 0), 0xFF0000FFu);
    texture->Release();

    // Levels the file lacks are boxed from the ones above; at another size
    // the file's levels do not fit and all are boxed.
    const Bytes top = texels({0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF}, 4);
    const Bytes withTop = makeDds(2, 2, kA8R8G8B8, 2, joined(top, texels({0xFFFF0000}, 4)));
    const std::string partial = writeTempFile("partial.dds", makeDds(2, 2, kA8R8G8B8, 0, top));
    const std::string twoLevels = writeTempFile("two.dds", withTop);
    for (const auto& [file, size, expected] : {std::tuple{partial, 0u, 0xFF0000FFu},
                                               std::tuple{twoLevels, 0u, 0xFFFF0000u},
                                               std::tuple{twoLevels, 4u, 0xFF0000FFu}}) {
        SCOPED_TRACE(file + " at " + std::to_string(size));
        ASSERT_EQ(D3DXCreateTextureFromFileExA(&device, file.c_str(), size, size, 0, 0, D3DFMT_UNKNOWN,
                                               D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                               &texture),
                  D3D_OK);
        fake = static_cast<FakeTexture*>(texture);
        EXPECT_EQ(fake->texel(fake->GetLevelCount() - 1, 0, 0), expected);
        texture->Release();
    }
    EXPECT_EQ(device.texturesAlive, 0);
}

TEST(PictureDds, HeadersItDoesNotTakeSayWhy)
{
    const Bytes block = colourBlock(0xF800, 0x001F);
    Bytes badSize = makeDds(4, 4, kDxt1, 0, block);
    badSize[4] = 100;
    const struct {
        const char* name;
        Bytes file;
        const char* says;
    } cases[] = {
        {"cube map", makeDds(4, 4, kDxt1, 0, Bytes(6 * 8, 0), 0xFE00), "cube maps are not supported"},
        {"volume flag", makeDds(4, 4, kDxt1, 0, Bytes(4 * 8, 0), 0x200000, 4), "volume textures are not supported"},
        {"depth only", makeDds(4, 4, kDxt1, 0, Bytes(4 * 8, 0), 0, 4), "volume textures are not supported"},
        {"DX10 header", makeDds(4, 4, {kDdsFourCc, ddsCode("DX10"), 0, 0, 0, 0, 0}, 0, Bytes(40, 0)), "DX10"},
        {"premultiplied", makeDds(4, 4, {kDdsFourCc, ddsCode("DXT2"), 0, 0, 0, 0, 0}, 0, Bytes(16, 0)),
         "premultiplied"},
        {"other code", makeDds(4, 4, {kDdsFourCc, ddsCode("ATI2"), 0, 0, 0, 0, 0}, 0, Bytes(16, 0)),
         "compression not supported (code 0x32495441)"},
        {"other masks", makeDds(1, 1, {kDdsRgb, 0, 16, 0xF, 0xF0, 0xF00, 0}, 0, Bytes(2, 0)),
         "pixel format not supported (16 bits"},
        {"no pixels", makeDds(0, 4, kDxt1, 0, block), "no pixels"},
        {"too large", makeDds(20000, 4, kDxt1, 0, block), "too large"},
        {"longer chain than the size", makeDds(4, 4, kDxt1, 4, Bytes(4 * 8, 0)), "4 mip levels for a 4 x 4"},
        {"data ends in a level", makeDds(8, 8, kDxt1, 4, Bytes(4 * 8 + 8 + 7, 0)),
         "data ends in mip level 2 (needs 176 bytes, the file has 175)"},
        {"header size", badSize, "not a DDS header"},
        {"header cut", Bytes(badSize.begin(), badSize.begin() + 100), "too short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        std::string error;
        EXPECT_FALSE(compat::image::readDds(c.file.data(), c.file.size(), image, error));
        EXPECT_EQ(error.rfind("DDS: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}
