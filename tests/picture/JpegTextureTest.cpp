// A JPEG that keeps its own size is decoded straight into the texture's top
// level; any size the caller names, even the file's own, goes through the
// whole decoded picture first. The two must agree texel for texel at every
// level, and in the result, the message and what is left on the device
// when the file is damaged or the device fails.
#include "PictureDevice.h"
#include "PictureFixtures.h"

#include <d3dx8.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <tuple>

using namespace picture_test;

namespace {

FakeTexture* asFake(IDirect3DTexture8* texture) { return static_cast<FakeTexture*>(texture); }

Bytes readData(const char* name)
{
    std::ifstream in(std::string(KORVANE_DATA_DIR) + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Noise with some smooth parts, so that every sampling and the key see
// colours that differ from their neighbours.
Pixels noise(int width, int height, std::uint32_t seed)
{
    Pixels pixels(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t n = (std::uint32_t(x) * 2654435761u) ^ (std::uint32_t(y) * seed);
            const std::uint32_t green = std::uint32_t(x * 5) & 0xFF, blue = std::uint32_t(y * 3) & 0xFF;
            pixels[std::size_t(y) * width + x] = 0xFF000000u | ((n >> 8) & 0xFF0000u) | (green << 8) | blue;
        }
    return pixels;
}

// White with a dark red square: both colours come back exact at quality 100.
Pixels square(int side)
{
    Pixels pixels(std::size_t(side) * side, 0xFFFFFFFF);
    for (int y = side / 4; y < side - side / 4; ++y)
        for (int x = side / 4; x < side - side / 4; ++x)
            pixels[std::size_t(y) * side + x] = 0xFF92260D;
    return pixels;
}

struct Loaded {
    HRESULT hr = E_FAIL;
    D3DXIMAGE_INFO info{};
    D3DFORMAT format = D3DFMT_UNKNOWN;
    std::vector<Pixels> levels; // every level's texels, rows packed
    std::string said;           // what the loader printed
};

Loaded load(FakeDevice& device, const std::string& path, UINT width, UINT height, D3DFORMAT format, D3DCOLOR key)
{
    Loaded out;
    IDirect3DTexture8* texture = nullptr;
    ::testing::internal::CaptureStderr();
    out.hr = D3DXCreateTextureFromFileExA(&device, path.c_str(), width, height, 0, 0, format, D3DPOOL_MANAGED,
                                          D3DX_DEFAULT, D3DX_DEFAULT, key, &out.info, nullptr, &texture);
    out.said = ::testing::internal::GetCapturedStderr();
    if (!texture)
        return out;
    FakeTexture* fake = asFake(texture);
    out.format = fake->format;
    for (UINT level = 0; level < fake->GetLevelCount(); ++level) {
        Pixels texels;
        for (UINT y = 0; y < fake->levels[level].height; ++y)
            for (UINT x = 0; x < fake->levels[level].width; ++x)
                texels.push_back(fake->texel(level, x, y));
        out.levels.push_back(std::move(texels));
    }
    texture->Release();
    return out;
}

// The file loaded at its own size (0 x 0, as the game asks) and with that
// size named, on the same kind of device.
void expectSameBothWays(const std::string& path, UINT width, UINT height, D3DFORMAT format, D3DCOLOR key,
                        bool roundToPowerOfTwo)
{
    FakeDevice ownSize, namedSize;
    ownSize.roundToPowerOfTwo = namedSize.roundToPowerOfTwo = roundToPowerOfTwo;
    const Loaded direct = load(ownSize, path, 0, 0, format, key);
    const Loaded whole = load(namedSize, path, width, height, format, key);
    ASSERT_EQ(direct.hr, D3D_OK) << direct.said;
    ASSERT_EQ(whole.hr, D3D_OK) << whole.said;
    EXPECT_EQ(direct.said, "");
    EXPECT_EQ(direct.format, whole.format);
    EXPECT_EQ(direct.info.Width, width);
    EXPECT_EQ(direct.info.Height, height);
    EXPECT_EQ(std::make_tuple(direct.info.Width, direct.info.Height, direct.info.Depth, direct.info.MipLevels,
                              direct.info.Format, direct.info.ResourceType, direct.info.ImageFileFormat),
              std::make_tuple(whole.info.Width, whole.info.Height, whole.info.Depth, whole.info.MipLevels,
                              whole.info.Format, whole.info.ResourceType, whole.info.ImageFileFormat));
    ASSERT_EQ(direct.levels.size(), whole.levels.size());
    for (std::size_t level = 0; level < direct.levels.size(); ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        ASSERT_EQ(direct.levels[level].size(), whole.levels[level].size());
        std::size_t differing = 0, first = 0;
        for (std::size_t i = direct.levels[level].size(); i-- > 0;)
            if (direct.levels[level][i] != whole.levels[level][i])
                ++differing, first = i;
        EXPECT_EQ(differing, 0u) << "first at texel " << first;
    }
    EXPECT_EQ(ownSize.texturesAlive, 0);
    EXPECT_EQ(namedSize.texturesAlive, 0);
}

} // namespace

TEST(PictureJpegTexture, OwnSizeGivesTheTexelsOfTheWholePictureAtEveryLevel)
{
    const struct {
        const char* name;
        int width, height;
        Bytes file;
        D3DFORMAT format;
        D3DCOLOR key;
    } cases[] = {
        // The game's own pictures, as it loads them.
        {"intro.jpg", 744, 575, readData("intro.jpg"), D3DFMT_UNKNOWN, 0xFF92260D},
        {"back.jpg", 744, 1000, readData("back.jpg"), D3DFMT_UNKNOWN, 0xFFFFFFFF},
        // No key: X8R8G8B8, every texel given its alpha; and A8R8G8B8 as decoded.
        {"back.jpg", 744, 1000, readData("back.jpg"), D3DFMT_UNKNOWN, 0},
        {"intro.jpg", 744, 575, readData("intro.jpg"), D3DFMT_A8R8G8B8, 0},
        // Keyed on colours the picture has: some texels go transparent.
        {"square.jpg", 40, 40, makeJpeg(40, 40, square(40), 100), D3DFMT_UNKNOWN, 0xFFFFFFFF},
        {"square-opaque.jpg", 40, 40, makeJpeg(40, 40, square(40), 100), D3DFMT_X8R8G8B8, 0xFFFFFFFF},
        // Odd sides, a side of 1, more rows than one decoder call gives.
        {"odd.jpg", 37, 23, makeJpeg(37, 23, noise(37, 23, 7), 90), D3DFMT_UNKNOWN, 0},
        {"dot.jpg", 1, 1, makeJpeg(1, 1, {0xFF336699}, 90), D3DFMT_UNKNOWN, 0},
        {"tall.jpg", 3, 65, makeSubsampledJpeg(3, 65, noise(3, 65, 11), 85), D3DFMT_UNKNOWN, 0xFFFFFFFF},
        {"wide.jpg", 257, 2, makeSubsampledJpeg(257, 2, noise(257, 2, 13), 85), D3DFMT_UNKNOWN, 0},
        // Half-size chroma (rows made in pairs), progressive, greyscale, CMYK.
        {"sampled.jpg", 101, 77, makeSubsampledJpeg(101, 77, noise(101, 77, 17), 90), D3DFMT_UNKNOWN, 0xFFFFFFFF},
        {"progressive.jpg", 61, 45, makeSubsampledJpeg(61, 45, noise(61, 45, 19), 90, true), D3DFMT_UNKNOWN, 0},
        {"grey.jpg", 33, 17, makeJpeg(33, 17, square(33), 100, true), D3DFMT_UNKNOWN, 0xFFFFFFFF},
        {"cmyk.jpg", 29, 35, makeCmykJpeg(29, 35, noise(29, 35, 23)), D3DFMT_UNKNOWN, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        const std::string path = writeTempFile(c.name, c.file);
        for (bool rounding : {false, true}) {
            SCOPED_TRACE(rounding ? "device rounding to powers of two" : "device of any size");
            expectSameBothWays(path, c.width, c.height, c.format, c.key, rounding);
        }
    }

    // The keyed cases do key: the white around the square goes, the square stays.
    FakeDevice device;
    const Loaded keyed = load(device, writeTempFile("square.jpg", makeJpeg(40, 40, square(40), 100)), 0, 0,
                              D3DFMT_UNKNOWN, 0xFFFFFFFF);
    ASSERT_EQ(keyed.hr, D3D_OK);
    EXPECT_EQ(keyed.levels[0][0], 0u);
    EXPECT_EQ(keyed.levels[0][20 * 40 + 20] >> 24, 0xFFu);
}

TEST(PictureJpegTexture, ADamagedFileFailsAsItDidWhenDecodedFirst)
{
    const Bytes back = readData("back.jpg");
    ASSERT_GT(back.size(), std::size_t{40000});
    Bytes garbled = back;
    for (std::size_t i = 20000; i < 20040; ++i)
        garbled[i] ^= 0x55;
    const struct {
        const char* name;
        Bytes file;
        const char* why;
        bool textureMade; // the header passed: the texture was made, then let go
    } cases[] = {
        {"cut.jpg", Bytes(back.begin(), back.begin() + 40000), "JPEG: Premature end of JPEG file", true},
        {"garbled.jpg", garbled, "JPEG: Corrupt JPEG data: premature end of data segment", true},
        {"short.jpg", Bytes(back.begin(), back.begin() + 2000),
         "JPEG: data too short for a 744 x 1000 picture (1377 bytes after the header)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeTempFile(c.name, c.file);
        const std::string said = "d3dx8: texture '" + path + "' not loaded: " + c.why + "\n";
        for (UINT side : {0u, 744u}) {
            FakeDevice device;
            const Loaded loaded = load(device, path, side, side ? 1000 : 0, D3DFMT_UNKNOWN, 0xFFFFFFFF);
            EXPECT_EQ(loaded.hr, D3DXERR_INVALIDDATA);
            EXPECT_EQ(loaded.said, said);
            EXPECT_TRUE(loaded.levels.empty());
            EXPECT_EQ(loaded.info.Width, 0u);
            EXPECT_EQ(device.texturesCreated, side == 0 && c.textureMade ? 1 : 0);
            EXPECT_EQ(device.texturesAlive, 0);
        }
    }
}

TEST(PictureJpegTexture, ADeviceThatMakesNoTextureIsToldWithoutDecodingThePicture)
{
    // The cut file's header reads: its fault would only show in decoding,
    // which a texture the device would not make leaves undone. A header
    // that does not read is the file's fault before the device is asked.
    const Bytes back = readData("back.jpg");
    const std::string cut = writeTempFile("cut.jpg", Bytes(back.begin(), back.begin() + 40000));
    const std::string whole = writeTempFile("back.jpg", back);
    const std::string headless = writeTempFile("headless.jpg", Bytes(back.begin(), back.begin() + 300));
    const struct {
        std::string path;
        HRESULT hr;
        const char* why;
    } cases[] = {
        {cut, D3DERR_INVALIDCALL, "the device made no texture"},
        {whole, D3DERR_INVALIDCALL, "the device made no texture"},
        {headless, D3DXERR_INVALIDDATA, "JPEG: Premature end of JPEG file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        FakeDevice device;
        device.failCreateTexture = true;
        const Loaded loaded = load(device, c.path, 0, 0, D3DFMT_UNKNOWN, 0xFFFFFFFF);
        EXPECT_EQ(loaded.hr, c.hr);
        EXPECT_EQ(loaded.said, "d3dx8: texture '" + c.path + "' not loaded: " + c.why + "\n");
        EXPECT_EQ(device.texturesAlive, 0);
    }
}

TEST(PictureJpegTexture, EveryRowLandsInItsPlaceInColourAndCmyk)
{
    // A colour of its own on each row, changing slowly down the picture, and
    // more rows than one decoder call gives: a row written to the wrong place
    // or from the wrong buffer is far off.
    const int width = 24, height = 70;
    Pixels rows(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rows[std::size_t(y) * width + x] = 0xFF000000u | std::uint32_t(3 * y) << 16 |
                                              std::uint32_t(255 - 3 * y) << 8 | 0x80u;
    const Bytes files[] = {makeSubsampledJpeg(width, height, rows, 95), makeCmykJpeg(width, height, rows)};
    for (const Bytes& file : files) {
        FakeDevice device;
        const Loaded loaded = load(device, writeTempFile("rows.jpg", file), 0, 0, D3DFMT_UNKNOWN, 0);
        ASSERT_EQ(loaded.hr, D3D_OK) << loaded.said;
        int worst = 0;
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (int shift = 0; shift < 32; shift += 8) {
                const int got = int(loaded.levels[0][i] >> shift & 0xFF), want = int(rows[i] >> shift & 0xFF);
                worst = std::max(worst, std::abs(got - want));
            }
        EXPECT_LE(worst, 6);
    }
}
