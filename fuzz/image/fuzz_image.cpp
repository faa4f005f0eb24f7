// One libFuzzer entry for the picture readers; FUZZ_FORMAT_* picks the
// reader. A success must hand back exactly width x height pixels, and each
// of the file's own smaller levels its size.
#include <image_readers.h>

#include <cstdlib>

namespace {
// Keeps each run small; the readers' own limit is far larger.
constexpr std::uint64_t kFuzzMaxPixels = std::uint64_t{1} << 22;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    compat::image::Image image;
    std::string error;
#if defined(FUZZ_FORMAT_jpeg)
    const bool ok = compat::image::readJpeg(data, size, image, error, {.maxPixels = kFuzzMaxPixels});
#elif defined(FUZZ_FORMAT_png)
    const bool ok = compat::image::readPng(data, size, image, error, {.maxPixels = kFuzzMaxPixels});
#elif defined(FUZZ_FORMAT_bmp)
    const bool ok = compat::image::readBmp(data, size, image, error, {.maxPixels = kFuzzMaxPixels});
#elif defined(FUZZ_FORMAT_dds)
    const bool ok = compat::image::readDds(data, size, image, error, {.maxPixels = kFuzzMaxPixels});
#else
    const bool ok = compat::image::readTga(data, size, image, error, {.maxPixels = kFuzzMaxPixels});
#endif
    if (ok && (image.width == 0 || image.height == 0 ||
               image.pixels.size() != std::size_t{image.width} * image.height))
        std::abort();
    if (!ok && error.empty())
        std::abort();
    // Each level the file holds is half the one above, at least 1.
    std::uint32_t w = image.width, h = image.height;
    for (const auto& level : image.mips) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        if (!ok || level.size() != std::size_t{w} * h)
            std::abort();
    }
    return 0;
}
