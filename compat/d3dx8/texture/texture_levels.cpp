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

// Bytes 0 and 2 of a texel in the two 16-bit lanes of one word, bytes 1 and 3
// in another, so four texels add two channels at a time without carries.
constexpr std::uint32_t kEvenBytes = 0x00FF00FFu;

// The first source texel of each target texel along one side, plus the end.
std::vector<std::uint32_t> blockStarts(std::uint32_t source, std::uint32_t target)
{
    std::vector<std::uint32_t> starts(std::size_t{target} + 1);
    for (std::uint32_t i = 0; i <= target; ++i)
        starts[i] = static_cast<std::uint32_t>(std::uint64_t{i} * source / target);
    return starts;
}

// Target texels [0, width) x [0, height), each the rounded mean of the 2 x 2
// source texels at twice its place.
void halve(const std::uint32_t* source, std::size_t sourcePitch, std::uint32_t* target, std::uint32_t width,
           std::uint32_t height, std::size_t targetPitch)
{
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t* row0 = source + 2 * std::size_t{y} * sourcePitch;
        const std::uint32_t* row1 = row0 + sourcePitch;
        std::uint32_t* out = target + std::size_t{y} * targetPitch;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t a = row0[2 * x], b = row0[2 * x + 1], c = row1[2 * x], d = row1[2 * x + 1];
            const std::uint32_t even = (a & kEvenBytes) + (b & kEvenBytes) + (c & kEvenBytes) + (d & kEvenBytes);
            const std::uint32_t odd = ((a >> 8) & kEvenBytes) + ((b >> 8) & kEvenBytes) + ((c >> 8) & kEvenBytes) +
                                      ((d >> 8) & kEvenBytes);
            // + 2 in each lane rounds the mean of four to nearest.
            out[x] = (((even + 0x00020002u) >> 2) & kEvenBytes) | ((((odd + 0x00020002u) >> 2) & kEvenBytes) << 8);
        }
    }
}

// Whether a side of `source` texels reduces to `target` by pairs (and one
// last three for an odd side).
bool halves(std::uint32_t source, std::uint32_t target)
{
    return target > 0 && (source == 2 * target || source == 2 * target + 1);
}

// Source texels [left, right) x [top, bottom).
struct Block {
    std::uint32_t left, right, top, bottom;
};

// The block's rounded mean, channel by channel.
std::uint32_t mean(const SourceTexels& source, Block block)
{
    std::uint64_t sums[4] = {0, 0, 0, 0};
    for (std::uint32_t sy = block.top; sy < block.bottom; ++sy) {
        const std::uint32_t* row = source.texels + std::size_t{sy} * source.pitch;
        for (std::uint32_t sx = block.left; sx < block.right; ++sx)
            for (int c = 0; c < 4; ++c)
                sums[c] += channel(row[sx], c * 8);
    }
    const std::uint64_t count = std::uint64_t{block.bottom - block.top} * (block.right - block.left);
    std::uint32_t value = 0;
    for (int c = 0; c < 4; ++c)
        value |= static_cast<std::uint32_t>((sums[c] + count / 2) / count) << (c * 8);
    return value;
}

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

void reduceInto(SourceTexels source, TargetTexels target, DWORD filter)
{
    const std::vector<std::uint32_t> columns = blockStarts(source.width, target.width);
    const std::vector<std::uint32_t> rows = blockStarts(source.height, target.height);
    if (filterKind(filter) == D3DX_FILTER_POINT) {
        for (std::uint32_t y = 0; y < target.height; ++y) {
            const std::uint32_t* row = source.texels + std::size_t{rows[y]} * source.pitch;
            for (std::uint32_t x = 0; x < target.width; ++x)
                target.texels[std::size_t{y} * target.pitch + x] = row[columns[x]];
        }
        return;
    }
    // Halving a side makes blocks of two, but for a last one of three when
    // the side is odd: the pairs take the quick way, the rest the general one.
    std::uint32_t pairColumns = 0, pairRows = 0;
    if (halves(source.width, target.width) && halves(source.height, target.height)) {
        pairColumns = source.width % 2 == 0 ? target.width : target.width - 1;
        pairRows = source.height % 2 == 0 ? target.height : target.height - 1;
        halve(source.texels, source.pitch, target.texels, pairColumns, pairRows, target.pitch);
    }
    const auto block = [&](std::uint32_t x, std::uint32_t y) {
        return Block{columns[x], std::max(columns[x] + 1, columns[x + 1]), rows[y], std::max(rows[y] + 1, rows[y + 1])};
    };
    for (std::uint32_t y = 0; y < target.height; ++y) {
        std::uint32_t* out = target.texels + std::size_t{y} * target.pitch;
        for (std::uint32_t x = y < pairRows ? pairColumns : 0; x < target.width; ++x)
            out[x] = mean(source, block(x, y));
    }
}

Level reduce(const Level& source, std::uint32_t width, std::uint32_t height, DWORD filter)
{
    Level out{width, height, std::vector<std::uint32_t>(std::size_t{width} * height)};
    reduceInto({source.pixels.data(), source.width, source.height, source.width},
               {out.pixels.data(), width, height, width}, filter);
    return out;
}

} // namespace compat::texture
