// The program's icon as the generator draws it for the icon theme: one PNG
// per fixed size, RGBA at that size, clear around the ship with smooth edges,
// the ship filling most of the square, and the same bytes on every run; and
// the Windows program's .ico, the same drawing, committed as the generator
// makes it.
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

struct Rgba {
    int width = 0, height = 0;
    bool ok = false;
    std::vector<unsigned char> px;
    int alpha(int x, int y) const { return px[(static_cast<size_t>(y) * width + x) * 4 + 3]; }
};

// Decodes only 8-bit RGBA files, so a file written as RGB or grey fails.
Rgba readRgba(const fs::path& path)
{
    Rgba out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return out;
    if (image.format != PNG_FORMAT_RGBA) {
        png_image_free(&image);
        return out;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.px.resize(PNG_IMAGE_SIZE(image));
    out.ok = png_image_finish_read(&image, nullptr, out.px.data(), 0, nullptr) != 0;
    return out;
}

std::vector<unsigned char> readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path scratch(const char* what)
{
    return fs::temp_directory_path() / ("korvane-icons-" + std::string(what) + "-" + std::to_string(getpid()));
}

int runIcons(const fs::path& dir)
{
    const std::string command = std::string("'") + KORVANE_ARTGEN + "' --icons '" + dir.string() + "' > /dev/null 2>&1";
    return std::system(command.c_str());
}

fs::path iconAt(const fs::path& dir, int size)
{
    const std::string side = std::to_string(size) + "x" + std::to_string(size);
    return dir / side / "apps" / "korvane3d.png";
}

class Icons : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = scratch("run");
        status_ = runIcons(dir_);
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }
    static fs::path dir_;
    static int status_;
};
fs::path Icons::dir_;
int Icons::status_ = -1;

TEST_F(Icons, EachSizeIsAnRgbaSquareClearAroundASmoothShipThatFillsIt)
{
    ASSERT_EQ(status_, 0);
    for (int size : kSizes) {
        SCOPED_TRACE(size);
        const Rgba icon = readRgba(iconAt(dir_, size));
        ASSERT_TRUE(icon.ok) << iconAt(dir_, size) << " is not an RGBA PNG";
        ASSERT_EQ(icon.width, size);
        ASSERT_EQ(icon.height, size);
        for (int corner : {0, size - 1}) {
            EXPECT_EQ(icon.alpha(corner, 0), 0);
            EXPECT_EQ(icon.alpha(corner, size - 1), 0);
        }
        EXPECT_EQ(icon.alpha(size / 2, size / 2), 255) << "the fuselage is not solid";
        int left = size, right = -1, top = size, bottom = -1, partial = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const int a = icon.alpha(x, y);
                partial += a > 0 && a < 255;
                if (a > 0) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
            }
        EXPECT_GE(right - left + 1, size * 8 / 10) << "the ship is too narrow for its square";
        EXPECT_GE(bottom - top + 1, size * 8 / 10) << "the ship is too short for its square";
        EXPECT_GT(partial, size) << "edges are not smoothed into alpha";
    }
}

TEST_F(Icons, AreTheSameBytesOnEveryRun)
{
    ASSERT_EQ(status_, 0);
    const fs::path again = scratch("again");
    ASSERT_EQ(runIcons(again), 0);
    for (int size : kSizes)
        EXPECT_EQ(readBytes(iconAt(dir_, size)), readBytes(iconAt(again, size))) << size << " differs";
    fs::remove_all(again);
}

uint32_t le(const std::vector<unsigned char>& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | b.at(at + static_cast<size_t>(i));
    return v;
}

// An .ico picture as RGBA rows, top first: a 32-bit DIB with its AND mask
// (which must mask exactly the clear pixels) or a PNG.
Rgba icoImage(const std::vector<unsigned char>& body, int size)
{
    Rgba out;
    static const unsigned char kPng[] = {0x89, 'P', 'N', 'G'};
    if (body.size() >= 4 && std::equal(kPng, kPng + 4, body.begin())) {
        const fs::path file = scratch("ico-png");
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(body.data()),
                                                    static_cast<std::streamsize>(body.size()));
        out = readRgba(file);
        fs::remove(file);
        return out;
    }
    const size_t maskRow = static_cast<size_t>((size + 31) / 32 * 4);
    const size_t pixels = static_cast<size_t>(size) * size * 4;
    if (body.size() != 40 + pixels + maskRow * size || le(body, 0, 4) != 40 || le(body, 4, 4) != uint32_t(size) ||
        le(body, 8, 4) != uint32_t(2 * size) || le(body, 14, 2) != 32 || le(body, 16, 4) != 0)
        return out;
    out.width = out.height = size;
    out.px.resize(pixels);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const size_t from = 40 + (static_cast<size_t>(size - 1 - y) * size + x) * 4;
            unsigned char* to = &out.px[(static_cast<size_t>(y) * size + x) * 4];
            to[0] = body[from + 2], to[1] = body[from + 1], to[2] = body[from], to[3] = body[from + 3];
            const size_t maskByte = 40 + pixels + static_cast<size_t>(size - 1 - y) * maskRow + x / 8;
            const bool masked = body[maskByte] & (0x80 >> (x % 8));
            if (masked != (to[3] == 0))
                return Rgba{};
        }
    out.ok = true;
    return out;
}

TEST_F(Icons, TheWindowsIconIsTheCommittedFileWithTheSameShipAtEachSize)
{
    ASSERT_EQ(status_, 0);
    const fs::path made = scratch("ico");
    const std::string command = std::string("'") + KORVANE_ARTGEN + "' --windows-icon '" + made.string() + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<unsigned char> ico = readBytes(made);
    fs::remove(made);
    EXPECT_EQ(ico, readBytes(KORVANE_WINDOWS_ICON)) << KORVANE_WINDOWS_ICON << " is not what the generator makes";

    const int sizes[] = {16, 20, 24, 32, 40, 48, 64, 256};
    const size_t count = std::size(sizes);
    ASSERT_GE(ico.size(), 6 + 16 * count);
    EXPECT_EQ(le(ico, 0, 2), 0u);
    EXPECT_EQ(le(ico, 2, 2), 1u) << "not an icon file";
    ASSERT_EQ(le(ico, 4, 2), count);
    for (size_t i = 0; i < count; ++i) {
        const int size = sizes[i];
        SCOPED_TRACE(size);
        const size_t entry = 6 + 16 * i;
        EXPECT_EQ(ico[entry], size == 256 ? 0 : size);
        EXPECT_EQ(ico[entry + 1], size == 256 ? 0 : size);
        EXPECT_EQ(le(ico, entry + 6, 2), 32u);
        const size_t length = le(ico, entry + 8, 4), offset = le(ico, entry + 12, 4);
        ASSERT_LE(offset + length, ico.size());
        const Rgba image = icoImage({ico.begin() + static_cast<long>(offset),
                                     ico.begin() + static_cast<long>(offset + length)}, size);
        ASSERT_TRUE(image.ok) << "picture " << i << " is neither a sound 32-bit DIB nor an RGBA PNG";
        ASSERT_EQ(image.width, size);
        EXPECT_EQ(image.alpha(0, 0), 0);
        EXPECT_EQ(image.alpha(size / 2, size / 2), 255);
        // At the sizes the icon theme has too, the very same pixels.
        if (std::find(std::begin(kSizes), std::end(kSizes), size) != std::end(kSizes)) {
            EXPECT_EQ(image.px, readRgba(iconAt(dir_, size)).px) << "differs from the theme's icon";
        }
    }
}

TEST(IconsOutput, FailsWhenTheFolderCannotBeMade)
{
    // A plain file where the folder should be.
    const fs::path blocker = scratch("blocked");
    std::ofstream(blocker) << "not a folder";
    EXPECT_NE(runIcons(blocker), 0);
    fs::remove(blocker);
}

} // namespace
