// Pixel levels of a texture: resampling to a requested size and the box
// filter that makes each mip level from the one above it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace compat::texture {

struct Level {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels; // 0xAARRGGBB, top row first
};

// Levels down to 1 x 1: 1 + floor(log2(largest side)).
UINT fullChainLength(UINT width, UINT height);

// To another size. D3DX_FILTER_NONE keeps the picture at the top-left and
// fills the rest with transparent black, POINT picks the nearest texel, any
// other filter interpolates linearly. The same size returns the level as is.
Level resample(Level source, std::uint32_t width, std::uint32_t height, DWORD filter);

// Texels in memory whose rows are `pitch` texels apart: a locked texture
// level or a Level's own pixels.
struct SourceTexels {
    const std::uint32_t* texels;
    std::uint32_t width;
    std::uint32_t height;
    std::size_t pitch;
};
struct TargetTexels {
    std::uint32_t* texels;
    std::uint32_t width;
    std::uint32_t height;
    std::size_t pitch;
};

// The next mip level: each texel the rounded mean of the block of source
// texels it covers (2 x 2 for even sides, 2 or 3 wide for odd ones). POINT
// picks the block's first texel. Written straight into the target's memory.
void reduceInto(SourceTexels source, TargetTexels target, DWORD filter);

// The same into a new Level.
Level reduce(const Level& source, std::uint32_t width, std::uint32_t height, DWORD filter);

} // namespace compat::texture
