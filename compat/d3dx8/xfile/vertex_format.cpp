// The device-free mesh helpers: vertex sizes and bounding spheres.
#include "vertex_format.h"

#include <d3dx8.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vertex_format {

// The 0 for an unlisted position code also serves D3DXComputeBoundingSphere as its sign of a
// format it must refuse.
UINT positionSize(DWORD fvf)
{
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: return 12;
    case D3DFVF_XYZRHW: return 16;
    // Each blend weight adds one 4-byte slot to the 12 bytes of x, y, z, so 0x00a (three weights)
    // gives 24.
    case 0x006: return 16;  // XYZB1..XYZB5: blend weights after the position
    case 0x008: return 20;
    case 0x00a: return 24;
    case 0x00c: return 28;
    case 0x00e: return 32;
    default: return 0;
    }
}

UINT texCoordFloats(DWORD fvf, UINT set)
{
    const UINT sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // A set beyond the declared count has zero bits, which would otherwise read as two floats; the
    // limit of 8 keeps the shift at 30 or less.
    if (set >= sets || set >= 8)
        return 0;
    // Two bits per set from bit 16: 0 = two floats, 1 = three, 2 = four, 3 = one.
    static constexpr UINT kFloats[4] = {2, 3, 4, 1};
    return kFloats[(fvf >> (16 + 2 * set)) & 3];
}

}  // namespace vertex_format

// Position, normal and one two-float texture set give 12 + 12 + 8 = 32.
UINT WINAPI D3DXGetFVFVertexSize(DWORD fvf)
{
    UINT size = vertex_format::positionSize(fvf);
    if (fvf & D3DFVF_NORMAL)
        size += 12;
    if (fvf & D3DFVF_PSIZE)
        size += 4;
    if (fvf & D3DFVF_DIFFUSE)
        size += 4;
    if (fvf & D3DFVF_SPECULAR)
        size += 4;
    // Undeclared sets add 0, so the loop needs no count.
    for (UINT i = 0; i < 8; ++i)
        size += 4 * vertex_format::texCoordFloats(fvf, i);
    return size;
}

// Centre: the mean of the positions; radius: the largest distance from it.
HRESULT WINAPI D3DXComputeBoundingSphere(PVOID pointsFvf, DWORD numVertices, DWORD fvf, D3DXVECTOR3* center,
                                         float* radius)
{
    // Null points are accepted only with zero vertices.
    if (!center || !radius || vertex_format::positionSize(fvf) == 0 || (!pointsFvf && numVertices))
        return D3DERR_INVALIDCALL;
    const UINT stride = D3DXGetFVFVertexSize(fvf);
    const BYTE* base = static_cast<const BYTE*>(pointsFvf);
    double sx = 0, sy = 0, sz = 0;
    for (DWORD i = 0; i < numVertices; ++i) {
        float p[3];
        // Copying bytes needs no float alignment; only x, y, z are taken, leaving out rhw or blend
        // weights.
        std::memcpy(p, base + size_t(i) * stride, 12);
        sx += p[0];
        sy += p[1];
        sz += p[2];
    }
    *center = D3DXVECTOR3(0, 0, 0);
    *radius = 0.0f;
    // An empty set succeeds with the zero sphere, ahead of the division by the count.
    if (numVertices == 0)
        return D3D_OK;
    const double cx = sx / numVertices, cy = sy / numVertices, cz = sz / numVertices;
    double best = 0;
    for (DWORD i = 0; i < numVertices; ++i) {
        float p[3];
        std::memcpy(p, base + size_t(i) * stride, 12);
        double dx = p[0] - cx, dy = p[1] - cy, dz = p[2] - cz;
        // Squared distances order the same way, so one root at the end is enough.
        best = std::max(best, dx * dx + dy * dy + dz * dz);
    }
    *center = D3DXVECTOR3(float(cx), float(cy), float(cz));
    *radius = float(std::sqrt(best));
    return D3D_OK;
}
