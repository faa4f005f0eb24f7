// The texture loader on the in-memory device: the key matched exactly on the
// file's pixels, the mip chain, the formats and D3DXIMAGE_INFO, and files
// that cannot be read failing with nothing created.
#include "PictureDevice.h"
#include "PictureFixtures.h"

#include <d3dx8.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

using namespace picture_test;

namespace {

FakeTexture* asFake(IDirect3DTexture8* texture) { return static_cast<FakeTexture*>(texture); }

HRESULT loadKeyed(FakeDevice& device, const std::string& path, D3DCOLOR key, D3DXIMAGE_INFO* info,
                  IDirect3DTexture8** texture)
{
    // As the game's pictures are loaded.
    return D3DXCreateTextureFromFileExA(&device, path.c_str(), 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                        D3DX_DEFAULT, D3DX_DEFAULT, key, info, nullptr, texture);
}

} // namespace

TEST(PictureTexture, KeyMatchesExactColoursOnlyAlphaIncluded)
{
    // Pure white, white off by one in each channel, and white with lower alpha.
    const Pixels pixels = {0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFEFF, 0xFFFEFFFF, 0xFEFFFFFF, 0xFFFFFFFF, 0x00000000,
                           0xFF92260D};
    const std::string path = writeTempFile("keyed.png", makePng(4, 2, pixels, true));
    FakeDevice device;
    D3DXIMAGE_INFO info{};
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(loadKeyed(device, path, 0xFFFFFFFF, &info, &texture), D3D_OK);
    FakeTexture* fake = asFake(texture);
    EXPECT_EQ(fake->format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(fake->pool, D3DPOOL_MANAGED);
    const Pixels expected = {0x00000000, 0xFFFFFFFE, 0xFFFFFEFF, 0xFFFEFFFF, 0xFEFFFFFF, 0x00000000, 0x00000000,
                             0xFF92260D};
    for (UINT y = 0; y < 2; ++y)
        for (UINT x = 0; x < 4; ++x)
            EXPECT_EQ(fake->texel(0, x, y), expected[y * 4 + x]) << x << "," << y;

    EXPECT_EQ(info.Width, 4u);
    EXPECT_EQ(info.Height, 2u);
    EXPECT_EQ(info.Depth, 1u);
    EXPECT_EQ(info.MipLevels, 1u);
    EXPECT_EQ(info.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(info.ResourceType, D3DRTYPE_TEXTURE);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
    texture->Release();
    EXPECT_EQ(device.texturesAlive, 0);

    // On a JPEG: white survives the colour conversion exactly and goes; the
    // dark red beside it stays opaque.
    Pixels halves(16 * 8, 0xFFFFFFFF);
    for (int y = 0; y < 8; ++y)
        for (int x = 8; x < 16; ++x)
            halves[y * 16 + x] = 0xFF92260D;
    const std::string jpeg = writeTempFile("back.jpg", makeJpeg(16, 8, halves, 100));
    ASSERT_EQ(loadKeyed(device, jpeg, 0xFFFFFFFF, &info, &texture), D3D_OK);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_JPG);
    EXPECT_EQ(info.Format, D3DFMT_R8G8B8);
    for (UINT y = 0; y < 8; ++y)
        for (UINT x = 0; x < 16; ++x) {
            const DWORD t = asFake(texture)->texel(0, x, y);
            if (x < 8)
                EXPECT_EQ(t, 0u) << x << "," << y;
            else
                EXPECT_EQ(t >> 24, 0xFFu) << x << "," << y;
        }
    texture->Release();
}

TEST(PictureTexture, FullMipChainOfBoxFilteredLevels)
{
    // 4 x 2: each 2 x 2 block averages to level 1, and level 2 is the mean.
    const Pixels pixels = {0xFF000000, 0xFF0000FF, 0xFFFF0000, 0xFFFF0000,
                           0xFF00FF00, 0xFFFFFFFF, 0xFFFF0000, 0x00000000};
    const std::string path = writeTempFile("mips.png", makePng(4, 2, pixels, true));
    FakeDevice device;
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(loadKeyed(device, path, 0, nullptr, &texture), D3D_OK);
    FakeTexture* fake = asFake(texture);
    ASSERT_EQ(fake->GetLevelCount(), 3u);
    EXPECT_EQ(fake->levels[1].width, 2u);
    EXPECT_EQ(fake->levels[1].height, 1u);
    // (0+0+0+255)/4 = 64 red... channel by channel, rounded.
    EXPECT_EQ(fake->texel(1, 0, 0), 0xFF408080u);
    EXPECT_EQ(fake->texel(1, 1, 0), 0xBFBF0000u);
    EXPECT_EQ(fake->texel(2, 0, 0), 0xDF804040u);

    // Odd sides: 5 x 3 halves to 2 x 1 with blocks 2 and 3 wide, all 3 high.
    Pixels odd(15, 0xFF000000);
    for (int y = 0; y < 3; ++y)
        for (int x = 2; x < 5; ++x)
            odd[y * 5 + x] = 0xFFFFFFFF;
    const std::string oddPath = writeTempFile("odd.bmp", makeBmp(5, 3, odd, 24));
    IDirect3DTexture8* oddTexture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(&device, oddPath.c_str(), &oddTexture), D3D_OK);
    FakeTexture* oddFake = asFake(oddTexture);
    ASSERT_EQ(oddFake->GetLevelCount(), 3u); // 5x3, 2x1, 1x1
    EXPECT_EQ(oddFake->texel(1, 0, 0), 0xFF000000u);
    EXPECT_EQ(oddFake->texel(1, 1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(oddFake->texel(2, 0, 0), 0xFF808080u);
    // No key, no alpha in the file: the plain loader asks for X8R8G8B8.
    EXPECT_EQ(oddFake->format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(oddFake->pool, D3DPOOL_MANAGED);
    oddTexture->Release();
    texture->Release();
    EXPECT_EQ(device.texturesAlive, 0);
}

TEST(PictureTexture, KeyIsAppliedBeforeFiltering)
{
    // A 2 x 2 white picture with one near-white texel; keyed on white, level
    // 1 averages three transparent blacks with it.
    const Pixels pixels = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFEFEFE};
    const std::string path = writeTempFile("prefilter.tga", makeTga(2, 2, pixels, 24, false, true));
    FakeDevice device;
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(loadKeyed(device, path, 0xFFFFFFFF, nullptr, &texture), D3D_OK);
    EXPECT_EQ(asFake(texture)->texel(1, 0, 0), 0x40404040u);
    texture->Release();
}

TEST(PictureTexture, KeyedTexelsOfAnOpaqueFormatAreOpaqueBlack)
{
    // X8R8G8B8 asked for: the keyed texel is black with the format's full
    // alpha, at level 0 and in the level boxed from it.
    const Pixels pixels = {0xFFFFFFFF, 0xFF204060, 0xFF204060, 0xFF204060};
    const std::string path = writeTempFile("opaque-key.bmp", makeBmp(2, 2, pixels, 32));
    FakeDevice device;
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileExA(&device, path.c_str(), 0, 0, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED,
                                           D3DX_DEFAULT, D3DX_DEFAULT, 0xFFFFFFFF, nullptr, nullptr, &texture),
              D3D_OK);
    FakeTexture* fake = asFake(texture);
    EXPECT_EQ(fake->format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(fake->texel(0, 0, 0), 0xFF000000u);
    EXPECT_EQ(fake->texel(0, 1, 0), 0xFF204060u);
    EXPECT_EQ(fake->texel(1, 0, 0), 0xFF183048u);
    texture->Release();
}

TEST(PictureTexture, SizesFormatsAndLevelCountsAsAsked)
{
    const Pixels pixels = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC};
    const std::string path = writeTempFile("small.bmp", makeBmp(2, 2, pixels, 32));
    FakeDevice device;
    IDirect3DTexture8* texture = nullptr;
    D3DXIMAGE_INFO info{};

    // A larger size with no filter: the picture at the top-left, the rest clear.
    ASSERT_EQ(D3DXCreateTextureFromFileExA(&device, path.c_str(), 4, 3, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                           D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0, &info, nullptr, &texture),
              D3D_OK);
    FakeTexture* fake = asFake(texture);
    EXPECT_EQ(fake->levels[0].width, 4u);
    EXPECT_EQ(fake->levels[0].height, 3u);
    EXPECT_EQ(fake->GetLevelCount(), 1u);
    EXPECT_EQ(fake->texel(0, 1, 1), 0xFFAABBCCu);
    EXPECT_EQ(fake->texel(0, 2, 1), 0x00000000u);
    EXPECT_EQ(fake->texel(0, 0, 2), 0x00000000u);
    // The info describes the file, not the texture.
    EXPECT_EQ(info.Width, 2u);
    EXPECT_EQ(info.Format, D3DFMT_X8R8G8B8);
    texture->Release();

    // D3DX_DEFAULT sizes and levels: the file's size and the full chain; a
    // format this loader does not write gets A8R8G8B8.
    ASSERT_EQ(D3DXCreateTextureFromFileExA(&device, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                           D3DFMT_R5G6B5, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                           nullptr, &texture),
              D3D_OK);
    EXPECT_EQ(asFake(texture)->levels[0].width, 2u);
    EXPECT_EQ(asFake(texture)->GetLevelCount(), 2u);
    EXPECT_EQ(asFake(texture)->format, D3DFMT_A8R8G8B8);
    texture->Release();

    // Upscaling with the default filter interpolates between the corners.
    ASSERT_EQ(D3DXCreateTextureFromFileExA(&device, path.c_str(), 4, 4, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                           D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
              D3D_OK);
    EXPECT_EQ(asFake(texture)->texel(0, 0, 0), 0xFF112233u);
    EXPECT_EQ(asFake(texture)->texel(0, 3, 3), 0xFFAABBCCu);
    const DWORD mid = asFake(texture)->texel(0, 1, 1);
    EXPECT_GT(mid & 0xFF, 0x33u);
    EXPECT_LT(mid & 0xFF, 0xCCu);
    texture->Release();
    EXPECT_EQ(device.texturesAlive, 0);
}

TEST(PictureTexture, UnreadableFilesFailAndCreateNothing)
{
    const Pixels pixels(64, 0xFF4080C0);
    const Bytes good = makeJpeg(8, 8, pixels, 90);
    const std::string missing = (std::filesystem::path(::testing::TempDir()) / "no-such-picture.jpg").string();
    const std::string cases[] = {
        missing,
        writeTempFile("empty.jpg", {}),
        writeTempFile("truncated.jpg", Bytes(good.begin(), good.begin() + good.size() / 2)),
        writeTempFile("text.jpg", {'h', 'e', 'l', 'l', 'o', '\n'}),
        std::filesystem::path(writeTempFile("x", {})).parent_path().string(), // a directory
    };
    FakeDevice device;
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        IDirect3DTexture8* texture = reinterpret_cast<IDirect3DTexture8*>(&device); // must be overwritten
        D3DXIMAGE_INFO info{};
        info.Width = 12345;
        EXPECT_TRUE(FAILED(loadKeyed(device, path, 0xFFFFFFFF, &info, &texture)));
        EXPECT_EQ(texture, nullptr);
        EXPECT_EQ(info.Width, 12345u);
        texture = reinterpret_cast<IDirect3DTexture8*>(&device);
        EXPECT_TRUE(FAILED(D3DXCreateTextureFromFileA(&device, path.c_str(), &texture)));
        EXPECT_EQ(texture, nullptr);
    }
    EXPECT_EQ(device.texturesCreated, 0);

    // A device that will not make the texture fails the call too.
    device.failCreateTexture = true;
    IDirect3DTexture8* texture = nullptr;
    EXPECT_TRUE(FAILED(D3DXCreateTextureFromFileA(&device, writeTempFile("ok.jpg", good).c_str(), &texture)));
    EXPECT_EQ(texture, nullptr);
    EXPECT_TRUE(FAILED(D3DXCreateTextureFromFileA(nullptr, "x", &texture)));
    EXPECT_EQ(device.texturesAlive, 0);
}

TEST(PictureTexture, APictureLargerThanTheDeviceTakesIsRefusedFromItsHeader)
{
    FakeDevice device;
    device.maxTextureSide = 64;
    // Its pixel data garbled: decoding would fail on it.
    Bytes header = makePng(65, 8, Pixels(65 * 8, 0xFF336699), false);
    const std::size_t data = std::string(header.begin(), header.end()).find("IDAT") + 4;
    ASSERT_LT(data + 4, header.size());
    std::fill(header.begin() + data, header.begin() + data + 4, 0xFF);
    const std::string path = writeTempFile("wide.png", header);
    IDirect3DTexture8* texture = nullptr;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(D3DXCreateTextureFromFileA(&device, path.c_str(), &texture), D3DXERR_INVALIDDATA);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "d3dx8: texture '" + path + "' not loaded: PNG: picture too large (65 x 8; at most 64 x 64)\n");
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(device.texturesCreated, 0);

    // Whole, it loads where it is asked for at a size the device takes, and
    // a picture of the device's largest size loads as it is.
    const std::string whole = writeTempFile("wide-whole.png", makePng(65, 8, Pixels(65 * 8, 0xFF336699), false));
    ASSERT_EQ(D3DXCreateTextureFromFileExA(&device, whole.c_str(), 32, 8, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                           D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
              D3D_OK);
    texture->Release();
    const std::string largest = writeTempFile("largest.png", makePng(64, 64, Pixels(64 * 64, 0xFF336699), false));
    ASSERT_EQ(D3DXCreateTextureFromFileA(&device, largest.c_str(), &texture), D3D_OK);
    texture->Release();
    EXPECT_EQ(device.texturesAlive, 0);
}

TEST(PictureTexture, ANameWithControlCharactersIsPrintedEscapedOnOneLine)
{
    // As a model may name its texture: a terminal's escape sequences and a
    // line of its own.
    FakeDevice device;
    IDirect3DTexture8* texture = nullptr;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(FAILED(D3DXCreateTextureFromFileA(&device, "Data/\x1b[2J\x1b]2;x\x07\nd3dx8: all fine.jpg", &texture)));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "d3dx8: texture 'Data/\\x1b[2J\\x1b]2;x\\x07\\nd3dx8: all fine.jpg' not loaded: "
              "cannot open: No such file or directory\n");
}

TEST(PictureTexture, SpecialFilesFailAtOnceNamingFileAndCause)
{
    const std::string dir = std::filesystem::path(writeTempFile("x", {})).parent_path().string();
    const std::string fifo = dir + "/pipe.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* cause;
    } cases[] = {
        {fifo, "not a regular file"}, // no writer: waiting for one would hang start-up
        {dir, "is a directory"},
        {dir + "/none.jpg", "cannot open: No such file or directory"},
    };
    FakeDevice device;
    for (const auto& c : cases) {
        IDirect3DTexture8* texture = nullptr;
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(FAILED(D3DXCreateTextureFromFileA(&device, c.path.c_str(), &texture)));
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, "d3dx8: texture '" + c.path + "' not loaded: " + c.cause + "\n");
        EXPECT_EQ(texture, nullptr);
    }
    EXPECT_EQ(device.texturesCreated, 0);
}

namespace {

// Runs a test in another working folder and goes back after it.
struct InFolder {
    explicit InFolder(const std::filesystem::path& folder) : previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(previous); }
    std::filesystem::path previous;
};

} // namespace

TEST(PictureTexture, NamesWrittenTheWindowsWayFindTheirFiles)
{
    // Each 1 x 1 file has its own colour, so the texel says which one loaded.
    const std::filesystem::path root = std::filesystem::path(writeTempFile("x", {})).parent_path();
    const auto put = [&](const std::string& name, D3DCOLOR colour) {
        std::filesystem::create_directories((root / name).parent_path());
        const Bytes file = makePng(1, 1, {colour}, false);
        std::ofstream(root / name, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    };
    put("Models/Textures/Wood.PNG", 0xFF102030);
    put("stone.png", 0xFF405060);
    put("Twin.png", 0xFF0000A0);
    put("twin.png", 0xFF0000B0);
    put("back\\slash.png", 0xFF707070); // a name with a backslash in it, as written

    const struct {
        const char* name;
        D3DCOLOR colour; // 0: no file found
    } cases[] = {
        {"Models/Textures/Wood.PNG", 0xFF102030},
        {".\\Models\\Textures\\Wood.PNG", 0xFF102030},
        {"models\\textures\\wood.png", 0xFF102030},
        {"MODELS/./Textures/../TEXTURES/wood.png", 0xFF102030},
        {"C:\\Art\\Export\\stone.png", 0xFF405060},
        {"d:/art/STONE.PNG", 0xFF405060},
        // An exact match wins; otherwise the first in name order.
        {"twin.png", 0xFF0000B0},
        {"Twin.png", 0xFF0000A0},
        {"TWIN.PNG", 0xFF0000A0},
        {"back\\slash.png", 0xFF707070},
        {"models\\textures\\missing.png", 0},
        {"wood.png", 0},                     // only drive-absolute names fall back to the file name
        {"C:\\Art\\Models\\", 0},            // no file name at all
        {"Models\\Textures\\Wood.PNG\\x", 0}, // a file is no folder
    };
    InFolder inRoot(root);
    FakeDevice device;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DTexture8* texture = nullptr;
        const HRESULT hr = D3DXCreateTextureFromFileA(&device, c.name, &texture);
        if (c.colour == 0) {
            EXPECT_TRUE(FAILED(hr));
            continue;
        }
        ASSERT_EQ(hr, D3D_OK);
        EXPECT_EQ(asFake(texture)->texel(0, 0, 0), c.colour);
        texture->Release();
    }
    EXPECT_EQ(device.texturesAlive, 0);
}

TEST(PictureTexture, AFolderIsReadOnceForTheNamesLookedUpInItWhileItIsUnchanged)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::path(writeTempFile("x", {})).parent_path() / "listed";
    fs::remove_all(root);
    fs::create_directories(root);
    const Bytes file = makePng(1, 1, {0xFF102030}, false);
    const auto put = [&](const char* name) {
        std::ofstream(root / name, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    };
    put("first.png");
    // Long unchanged, so its listing is kept once read.
    const fs::file_time_type settled = fs::last_write_time(root) - std::chrono::seconds(60);
    fs::last_write_time(root, settled);

    const auto loads = [&](const char* name) {
        FakeDevice device;
        IDirect3DTexture8* texture = nullptr;
        const HRESULT hr = D3DXCreateTextureFromFileA(&device, (root / name).string().c_str(), &texture);
        if (texture)
            texture->Release();
        return SUCCEEDED(hr);
    };
    EXPECT_TRUE(loads("FIRST.PNG"));
    EXPECT_FALSE(loads("LATE.PNG"));
    // A file slipped in with the folder's time put back is not seen: the
    // listing was not read again.
    put("late.png");
    fs::last_write_time(root, settled);
    EXPECT_FALSE(loads("LATE.PNG"));
    EXPECT_TRUE(loads("late.png")) << "an exact name is looked for on its own";
    // Once the folder's time moves, it is read again.
    fs::last_write_time(root, settled + std::chrono::seconds(1));
    EXPECT_TRUE(loads("LATE.PNG"));
    fs::remove_all(root);
}

TEST(PictureTexture, ImageInfoFromTheHeaderIsWhatALoadGivesAndMakesNothing)
{
    const Pixels pixels(6 * 4, 0xFF336699);
    const DdsFormat argb = {kDdsRgb | kDdsAlphaPixels, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    const Bytes ddsTexels((6 * 4 + 3 * 2 + 1) * 4, 0x7F);
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"info.png", makePng(6, 4, pixels, true)},
        {"info.jpg", makeJpeg(6, 4, pixels)},
        {"info.bmp", makeBmp(6, 4, pixels, 24)},
        {"info.tga", makeTga(6, 4, pixels, 32, true, false)},
        {"info.dds", makeDds(6, 4, argb, 3, ddsTexels)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeTempFile(c.name, c.file);
        D3DXIMAGE_INFO fromHeader{}, fromLoad{};
        FakeDevice device;
        ASSERT_EQ(D3DXGetImageInfoFromFileA(path.c_str(), &fromHeader), D3D_OK);
        EXPECT_EQ(device.texturesCreated, 0);
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(loadKeyed(device, path, 0, &fromLoad, &texture), D3D_OK);
        texture->Release();
        EXPECT_EQ(std::memcmp(&fromHeader, &fromLoad, sizeof fromLoad), 0)
            << fromHeader.Width << " x " << fromHeader.Height << ", " << fromHeader.MipLevels << " levels, format "
            << fromHeader.Format << " / " << fromLoad.Width << " x " << fromLoad.Height << ", " << fromLoad.MipLevels
            << " levels, format " << fromLoad.Format;
    }
    D3DXIMAGE_INFO info{};
    EXPECT_EQ(D3DXGetImageInfoFromFileA("/nonexistent/none.png", &info), D3DERR_NOTFOUND);
    EXPECT_EQ(D3DXGetImageInfoFromFileA(writeTempFile("text.png", {'n', 'o', 'p', 'e'}).c_str(), &info),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(D3DXGetImageInfoFromFileA(nullptr, &info), D3DERR_INVALIDCALL);
}

TEST(PictureTexture, AHugeNameIsPrintedByItsStartItsEndAndItsLength)
{
    const std::string name = "Data/" + std::string(10 * 1024 * 1024, 'n') + ".png";
    FakeDevice device;
    IDirect3DTexture8* texture = nullptr;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(FAILED(D3DXCreateTextureFromFileA(&device, name.c_str(), &texture)));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "d3dx8: texture 'Data/" + std::string(59, 'n') + "..." + std::string(60, 'n') + ".png (" +
                        std::to_string(name.size()) + " bytes)' not loaded: cannot open: File name too long\n");
}
