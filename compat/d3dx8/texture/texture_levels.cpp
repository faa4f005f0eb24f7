// Resampling and mip reduction on 0xAARRGGBB pixels, channel by channel on
// straight (not premultiplied) alpha, as the platform's filters do.
#include "texture_levels.h"

#include <d3dx8tex.h>

#include <algorithm>
#include <cmath>

namespace compat::texture {
namespace {

DWORD filterKind(DWORD filter) { return filter == D3DX_DEFAULT ? D3DX_FILTER_BOX : (filter & 0xFF); }

std::uint32_t channel(std::uint32_t p, int shift) { return (p >> shift) & 0xFF; }

} // namespace

UINT fullChainLength(UINT width, UINT height)
{
    UINT side = std::max(width, height), levels = 1;
    while (side > 1) {
        side >>= 1;
        ++levels;
    }
    return levels;
}

Level resample(Level source, std::uint32_t width, std::uint32_t height, DWORD filter)
{
    if (source.width == width && source.height == height)
        return source;
    Level out{width, height, std::vector<std::uint32_t>(std::size_t{width} * height, 0)};
    const DWORD kind = filterKind(filter);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t& target = out.pixels[std::size_t{y} * width + x];
            if (kind == D3DX_FILTER_NONE) {
                if (x < source.width && y < source.height)
                    target = source.pixels[std::size_t{y} * source.width + x];
                continue;
            }
            // Centre of this texel in source texel units.
            const double sx = (x + 0.5) * source.width / width - 0.5;
            const double sy = (y + 0.5) * source.height / height - 0.5;
            if (kind == D3DX_FILTER_POINT) {
                const auto px = static_cast<std::uint32_t>(std::clamp(std::lround(sx), 0L, long(source.width) - 1));
                const auto py = static_cast<std::uint32_t>(std::clamp(std::lround(sy), 0L, long(source.height) - 1));
                target = source.pixels[std::size_t{py} * source.width + px];
                continue;
            }
            const double fx = std::clamp(sx, 0.0, double(source.width - 1));
            const double fy = std::clamp(sy, 0.0, double(source.height - 1));
            const auto x0 = static_cast<std::uint32_t>(fx), y0 = static_cast<std::uint32_t>(fy);
            const std::uint32_t x1 = std::min(x0 + 1, source.width - 1), y1 = std::min(y0 + 1, source.height - 1);
            const double ax = fx - x0, ay = fy - y0;
            const std::uint32_t* row0 = source.pixels.data() + std::size_t{y0} * source.width;
            const std::uint32_t* row1 = source.pixels.data() + std::size_t{y1} * source.width;
            std::uint32_t value = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const double top = channel(row0[x0], shift) * (1 - ax) + channel(row0[x1], shift) * ax;
                const double bottom = channel(row1[x0], shift) * (1 - ax) + channel(row1[x1], shift) * ax;
                value |= static_cast<std::uint32_t>(std::lround(top * (1 - ay) + bottom * ay)) << shift;
            }
            target = value;
        }
    }
    return out;
}

Level reduce(const Level& source, std::uint32_t width, std::uint32_t height, DWORD filter)
{
    Level out{width, height, std::vector<std::uint32_t>(std::size_t{width} * height, 0)};
    const bool point = filterKind(filter) == D3DX_FILTER_POINT;
    for (std::uint32_t y = 0; y < height; ++y) {
        // The block of source rows (and below, columns) this texel covers.
        const std::uint32_t top = static_cast<std::uint32_t>(std::uint64_t{y} * source.height / height);
        const std::uint32_t bottom =
            std::max(top + 1, static_cast<std::uint32_t>(std::uint64_t{y + 1} * source.height / height));
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t left = static_cast<std::uint32_t>(std::uint64_t{x} * source.width / width);
            const std::uint32_t right =
                std::max(left + 1, static_cast<std::uint32_t>(std::uint64_t{x + 1} * source.width / width));
            if (point) {
                out.pixels[std::size_t{y} * width + x] = source.pixels[std::size_t{top} * source.width + left];
                continue;
            }
            std::uint32_t sums[4] = {0, 0, 0, 0};
            for (std::uint32_t sy = top; sy < bottom; ++sy) {
                const std::uint32_t* row = source.pixels.data() + std::size_t{sy} * source.width;
                for (std::uint32_t sx = left; sx < right; ++sx)
                    for (int c = 0; c < 4; ++c)
                        sums[c] += channel(row[sx], c * 8);
            }
            const std::uint32_t count = (bottom - top) * (right - left);
            std::uint32_t value = 0;
            for (int c = 0; c < 4; ++c)
                value |= ((sums[c] + count / 2) / count) << (c * 8);
            out.pixels[std::size_t{y} * width + x] = value;
        }
    }
    return out;
}

} // namespace compat::texture
