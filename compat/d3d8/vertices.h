// Vertex formats and the conversions a draw makes on the CPU: where the
// parts of a flexible-format vertex lie, vertices per primitive, the range
// an index list reads, pre-transformed screen positions as GL wants them,
// and the matrices the draw path derives. No GL here.
#pragma once

#include <d3d8.h>

#include <algorithm>
#include <vector>

#include "primitive_count.h"

namespace d3d8gl {

// Where the parts of one vertex lie, from its flexible vertex format.
struct VertexLayout {
    DWORD fvf = 0;
    UINT stride = 0;
    bool pretransformed = false;
    int normal = -1;
    int diffuse = -1;
    int specular = -1;
    UINT texCount = 0;
    int texOffset[8] = {};
    int texSize[8] = {};
};
// False for a format the device does not draw (no position, or blended).
bool parseVertexFormat(DWORD fvf, VertexLayout& out);

using compat::primitiveVertexCount;

// The lowest and highest index of the first `count` indices.
template <typename Index>
void indexRange(const void* indices, UINT count, UINT& low, UINT& high)
{
    Index lo = static_cast<Index>(~Index(0));
    Index hi = 0;
    const auto* p = static_cast<const Index*>(indices);
    for (UINT i = 0; i < count; ++i) {
        lo = std::min(lo, p[i]);
        hi = std::max(hi, p[i]);
    }
    low = lo;
    high = hi;
}

// Pre-transformed vertices (x, y, z, rhw) to (x w, y w, z w, w) with
// w = 1 / rhw, which keeps texture interpolation perspective-correct; an
// rhw of 0 or not finite counts as 1. Writes entries first .. first + count - 1.
void screenPositions(const BYTE* vertices, UINT stride, UINT first, UINT count, std::vector<float>& out);

// A sphere holding every position of a run of vertices.
struct Bound {
    float centre[3] = {0, 0, 0};
    float radius = 0;
};
// The positions' mean and their largest distance from it.
Bound boundOf(const BYTE* vertices, UINT stride, UINT first, UINT count);

// --- Matrices (row vectors, as Direct3D stores them) ------------------------
D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b);
// The inverse transpose of the upper 3x3, for normals, row-major; the plain
// 3x3 when it has no inverse.
void normalMatrix(const D3DMATRIX& m, float out[9]);
// Direct3D's depth runs 0..w, GL's -w..w: the projection followed by
// z' = 2z - w, for GL.
D3DMATRIX zeroToOneDepthProjection(const D3DMATRIX& projection);

// Pixel centres. Direct3D 8 puts them on whole screen coordinates
// ("Rasterization Rules", "Directly Mapping Texels to Pixels" and the
// Direct3D 9 pixel coordinate system in "Coordinate Systems (Direct3D 10)"):
// pixel (i, j) is sampled at (i, j), and a pixel centre on an edge goes to
// the triangle whose left or top edge it is. GL samples at (i + 0.5, j + 0.5)
// with its y axis the other way up, so a plain shift of half a pixel would
// break the ties the wrong way in y. Shifting by half a pixel less one step
// of the rasteriser's sub-pixel grid (llvmpipe snaps vertices to 1/256 px)
// makes GL sample pixel (i, j) at (i + d, j + d), d = 1/256:
// an edge on a whole coordinate is never a tie, left and top edges take
// their first column and row, right and bottom edges leave theirs out, and a
// filtered texture is sampled d of a pixel off the documented place.
constexpr float kPixelCentreOffset = 1.0f / 256.0f;
// GL window pixels the picture moves by, right and down in screen terms.
constexpr float kPixelCentreShift = 0.5f - kPixelCentreOffset;

// Back-buffer pixels (x, y) and depth z in 0..1 to GL's clip space for a
// viewport, pixel centres moved as above.
D3DMATRIX screenProjection(const D3DVIEWPORT8& viewport);
// The scene's projection for GL: depth as zeroToOneDepthProjection gives it
// and the viewport's pixel centres moved as above.
D3DMATRIX sceneProjection(const D3DMATRIX& projection, const D3DVIEWPORT8& viewport);

}  // namespace d3d8gl
