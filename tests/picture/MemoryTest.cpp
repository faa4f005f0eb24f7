// Pictures under a memory limit, each in a child process limited to a little
// more address space than it uses: a header's claimed size allocates nothing
// until the data backs it, and an allocation that fails is a failed load
// that says "out of memory".
#include "PictureDevice.h"
#include "PictureFixtures.h"

#include <d3dx8.h>
#include <image_readers.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <sys/resource.h>
#include <unistd.h>

using namespace picture_test;

namespace {

constexpr rlim_t kMiB = rlim_t{1} << 20;

// In the child: reads the picture under the limit and prints [error].
[[noreturn]] void readLimited(const Bytes& file, rlim_t headroom)
{
    if (!limitAddressSpace(headroom))
        std::_Exit(2);
    compat::image::Image image;
    std::string error;
    const bool ok = compat::image::readImage(file.data(), file.size(), image, error);
    std::fprintf(stderr, "[%s]\n", ok ? "loaded" : error.c_str());
    std::_Exit(0);
}

[[noreturn]] void loadLimited(const std::string& path, rlim_t headroom)
{
    FakeDevice device;
    if (!limitAddressSpace(headroom))
        std::_Exit(2);
    IDirect3DTexture8* texture = nullptr;
    const HRESULT hr = D3DXCreateTextureFromFileA(&device, path.c_str(), &texture);
    std::_Exit(hr == E_OUTOFMEMORY && !texture ? 0 : 1);
}

// A flat grey picture: a small file for its many pixels.
Pixels flat(int width, int height) { return Pixels(std::size_t(width) * height, 0xFF606060); }

} // namespace

TEST(PictureMemory, HeaderClaimingAHugePictureAllocatesNothingBig)
{
    // An 8 x 8 JPEG whose frame header says 8192 x 8192: 256 MB of pixels
    // claimed by a file of a few hundred bytes.
    Bytes jpeg = makeJpeg(8, 8, flat(8, 8), 90, true);
    std::size_t frame = 2;
    while (frame + 8 < jpeg.size() && !(jpeg[frame] == 0xFF && jpeg[frame + 1] == 0xC0))
        ++frame;
    ASSERT_LT(frame + 8, jpeg.size());
    jpeg[frame + 5] = 0x20, jpeg[frame + 6] = 0x00, jpeg[frame + 7] = 0x20, jpeg[frame + 8] = 0x00;
    EXPECT_EXIT(readLimited(jpeg, 16 * kMiB), ::testing::ExitedWithCode(0),
                "\\[JPEG: data too short for a 8192 x 8192 picture \\([0-9]+ bytes after the header\\)\\]");
}

TEST(PictureMemory, AnArithmeticCodedFileOfAFewHundredBytesCannotClaim8192By8192)
{
    // Sound data: arithmetic coding needs next to nothing for a flat block.
    const Bytes jpeg = makeArithmeticJpeg(8192, 8192, 0);
    ASSERT_LT(jpeg.size(), std::size_t{4096});
    EXPECT_EXIT(readLimited(jpeg, 16 * kMiB), ::testing::ExitedWithCode(0),
                "\\[JPEG: data too short for a 8192 x 8192 picture \\([0-9]+ bytes after the header\\)\\]");
}

TEST(PictureMemory, PixelBuffersThatCannotBeHadFailTheLoad)
{
    // 3072 x 3072 needs 36 MB of pixels; the child gets 16 MB more than it has.
    const Pixels pixels = flat(3072, 3072);
    const Bytes files[] = {makeJpeg(3072, 3072, pixels, 90, true), makePng(3072, 3072, pixels, false)};
    const char* expected[] = {"\\[JPEG: out of memory\\]", "\\[PNG: out of memory\\]"};
    for (int i = 0; i < 2; ++i) {
        ASSERT_LT(files[i].size(), std::size_t{4} << 20);
        EXPECT_EXIT(readLimited(files[i], 16 * kMiB), ::testing::ExitedWithCode(0), expected[i]);
    }
    // With room enough the same files load.
    EXPECT_EXIT(readLimited(files[0], 256 * kMiB), ::testing::ExitedWithCode(0), "\\[loaded\\]");
}

TEST(PictureMemory, TextureLoaderNamesTheFileThatRanOutOfMemory)
{
    // The pixels of real pictures, and the bytes of a (sparse) 256 MB file.
    // The JPEG, decoded straight into its texture, says that the texture's
    // memory could not be had, without decoding it anyway.
    const std::string bytes = writeTempFile("huge.bmp", {});
    ASSERT_EQ(::truncate(bytes.c_str(), std::int64_t{256} << 20), 0);
    const struct {
        std::string path;
        const char* why;
    } cases[] = {
        {writeTempFile("big.png", makePng(3072, 3072, flat(3072, 3072), false)), "PNG: out of memory"},
        {writeTempFile("big.jpg", makeJpeg(3072, 3072, flat(3072, 3072), 90, true)), "out of memory"},
        {bytes, "out of memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EXIT(loadLimited(c.path, 16 * kMiB), ::testing::ExitedWithCode(0),
                    "d3dx8: texture '" + c.path + "' not loaded: " + c.why + "\n");
    }
}
