// libFuzzer entry for the texture levels: any picture the readers accept,
// keyed, resampled to a size taken from the first bytes, then reduced to 1 x 1.
#include <image_readers.h>
#include <texture_levels.h>

#include <d3dx8tex.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const std::uint32_t width = 1 + data[0] % 96, height = 1 + data[1] % 96;
    const DWORD filters[] = {D3DX_DEFAULT, D3DX_FILTER_NONE, D3DX_FILTER_POINT, D3DX_FILTER_LINEAR, D3DX_FILTER_BOX};
    const DWORD filter = filters[data[2] % 5];
    const bool keepSize = data[3] & 1;

    compat::image::Image image;
    std::string error;
    if (!compat::image::readImage(data + 4, size - 4, image, error, {.maxPixels = std::uint64_t{1} << 18}))
        return 0;
    for (std::uint32_t& p : image.pixels)
        if (p == 0xFFFFFFFFu)
            p = 0;
    const std::uint32_t w = keepSize ? image.width : width, h = keepSize ? image.height : height;
    compat::texture::Level level =
        compat::texture::resample({image.width, image.height, std::move(image.pixels)}, w, h, filter);
    if (level.width != w || level.height != h || level.pixels.size() != std::size_t{w} * h)
        std::abort();
    const UINT levels = compat::texture::fullChainLength(w, h);
    for (UINT i = 1; i < levels; ++i) {
        const std::uint32_t nw = level.width > 1 ? level.width / 2 : 1, nh = level.height > 1 ? level.height / 2 : 1;
        level = compat::texture::reduce(level, nw, nh, filter);
        if (level.pixels.size() != std::size_t{nw} * nh)
            std::abort();
    }
    if (level.width != 1 || level.height != 1)
        std::abort();
    return 0;
}
