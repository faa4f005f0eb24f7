// Vertex formats, primitive counts, screen positions and matrices.
#include "vertices.h"

#include <cmath>
#include <cstring>

namespace d3d8gl {

bool parseVertexFormat(DWORD fvf, VertexLayout& out)
{
    VertexLayout layout;
    layout.fvf = fvf;
    UINT offset = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: offset = 12; break;
    case D3DFVF_XYZRHW:
        layout.pretransformed = true;
        offset = 16;
        break;
    default: return false;  // no position, or vertex blending weights
    }
    if (fvf & D3DFVF_NORMAL) {
        if (layout.pretransformed)
            return false;
        layout.normal = static_cast<int>(offset);
        offset += 12;
    }
    if (fvf & D3DFVF_PSIZE)
        offset += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        layout.diffuse = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        layout.specular = static_cast<int>(offset);
        offset += 4;
    }
    layout.texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (layout.texCount > 8)
        return false;
    for (UINT i = 0; i < layout.texCount; ++i) {
        // Two bits per set from bit 16: 0 = two floats, 1 = three, 2 = four, 3 = one.
        static const int kSizes[4] = {2, 3, 4, 1};
        const int size = kSizes[(fvf >> (16 + 2 * i)) & 3];
        layout.texOffset[i] = static_cast<int>(offset);
        layout.texSize[i] = size;
        offset += 4 * static_cast<UINT>(size);
    }
    layout.stride = offset;
    out = layout;
    return true;
}

void screenPositions(const BYTE* vertices, UINT stride, UINT first, UINT count, std::vector<float>& out)
{
    if (out.size() < (static_cast<size_t>(first) + count) * 4)
        out.resize((static_cast<size_t>(first) + count) * 4);
    for (UINT i = first; i < first + count; ++i) {
        float v[4];
        std::memcpy(v, vertices + static_cast<size_t>(i) * stride, sizeof(v));
        const float w = v[3] != 0.0f && std::isfinite(v[3]) ? 1.0f / v[3] : 1.0f;
        float* p = &out[static_cast<size_t>(i) * 4];
        p[0] = v[0] * w;
        p[1] = v[1] * w;
        p[2] = v[2] * w;
        p[3] = w;
    }
}

Bound boundOf(const BYTE* vertices, UINT stride, UINT first, UINT count)
{
    Bound bound;
    if (count == 0)
        return bound;
    double sum[3] = {0, 0, 0};
    for (UINT i = first; i < first + count; ++i) {
        float p[3];
        std::memcpy(p, vertices + static_cast<size_t>(i) * stride, sizeof(p));
        for (int j = 0; j < 3; ++j)
            sum[j] += p[j];
    }
    for (int j = 0; j < 3; ++j)
        bound.centre[j] = static_cast<float>(sum[j] / count);
    float furthest = 0;
    for (UINT i = first; i < first + count; ++i) {
        float p[3];
        std::memcpy(p, vertices + static_cast<size_t>(i) * stride, sizeof(p));
        const float dx = p[0] - bound.centre[0], dy = p[1] - bound.centre[1], dz = p[2] - bound.centre[2];
        furthest = std::max(furthest, dx * dx + dy * dy + dz * dz);
    }
    // A hair over, so float rounding never leaves a vertex outside.
    bound.radius = std::sqrt(furthest) * 1.0001f + 1e-6f;
    return bound;
}

D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                          a.m[i][3] * b.m[3][j];
    return out;
}

void normalMatrix(const D3DMATRIX& m, float out[9])
{
    const float a00 = m._11, a01 = m._12, a02 = m._13;
    const float a10 = m._21, a11 = m._22, a12 = m._23;
    const float a20 = m._31, a21 = m._32, a22 = m._33;
    const float c[9] = {a11 * a22 - a12 * a21, -(a10 * a22 - a12 * a20), a10 * a21 - a11 * a20,
                        -(a01 * a22 - a02 * a21), a00 * a22 - a02 * a20, -(a00 * a21 - a01 * a20),
                        a01 * a12 - a02 * a11, -(a00 * a12 - a02 * a10), a00 * a11 - a01 * a10};
    const float det = a00 * c[0] + a01 * c[1] + a02 * c[2];
    if (std::fabs(det) > 1e-12f) {
        for (int i = 0; i < 9; ++i)
            out[i] = c[i] / det;
        return;
    }
    const float plain[9] = {a00, a01, a02, a10, a11, a12, a20, a21, a22};
    std::memcpy(out, plain, sizeof(plain));
}

D3DMATRIX zeroToOneDepthProjection(const D3DMATRIX& projection)
{
    const D3DMATRIX remap = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1}}};
    return multiply(projection, remap);
}

namespace {

// Clip space moved by the pixel-centre shift for a viewport: right in x, and
// down the screen, which is down GL's y axis too once the viewport maps it.
D3DMATRIX pixelCentreShift(const D3DVIEWPORT8& viewport)
{
    D3DMATRIX m = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
    m._41 = 2.0f * kPixelCentreShift / static_cast<float>(viewport.Width);
    m._42 = -2.0f * kPixelCentreShift / static_cast<float>(viewport.Height);
    return m;
}

}  // namespace

D3DMATRIX sceneProjection(const D3DMATRIX& projection, const D3DVIEWPORT8& viewport)
{
    return multiply(zeroToOneDepthProjection(projection), pixelCentreShift(viewport));
}

D3DMATRIX screenProjection(const D3DVIEWPORT8& viewport)
{
    const float vx = static_cast<float>(viewport.X);
    const float vy = static_cast<float>(viewport.Y);
    const float vw = static_cast<float>(viewport.Width);
    const float vh = static_cast<float>(viewport.Height);
    D3DMATRIX m = {};
    m._11 = 2.0f / vw;
    m._41 = -1.0f - 2.0f * (vx - kPixelCentreShift) / vw;
    m._22 = -2.0f / vh;
    m._42 = 1.0f + 2.0f * (vy - kPixelCentreShift) / vh;
    m._33 = 2.0f;
    m._43 = -1.0f;
    m._44 = 1.0f;
    return m;
}

}  // namespace d3d8gl
