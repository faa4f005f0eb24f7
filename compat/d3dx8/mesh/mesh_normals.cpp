// D3DXComputeNormals: angle-weighted face normals summed per vertex.
#include <d3dx8.h>

#include "vertex_format.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

using vertex_format::positionSize;

// Each vertex gets the sum of the normals of the faces around it, each face
// weighted by its corner angle at that vertex, normalised; unused vertices
// and vertices of degenerate faces only get (0,0,0). Adjacency is not used.
namespace {

HRESULT computeNormals(LPD3DXBASEMESH mesh);

}  // namespace

// The vectors in computeNormals are allocated only while no buffer is locked, so bad_alloc can
// become an error code here without an unlock.
HRESULT WINAPI D3DXComputeNormals(LPD3DXBASEMESH mesh, const DWORD*)
{
    try {
        return computeNormals(mesh);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

namespace {

HRESULT computeNormals(LPD3DXBASEMESH mesh)
{
    if (!mesh)
        return D3DERR_INVALIDCALL;
    const DWORD fvf = mesh->GetFVF();
    // A mesh without room for a normal is refused rather than converted, and so are
    // pre-transformed vertices.
    if (!(fvf & D3DFVF_NORMAL) || (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW)
        return D3DERR_INVALIDCALL;
    const UINT stride = D3DXGetFVFVertexSize(fvf);
    // The FVF layout puts the normal straight after the position, so the position's size is also
    // the normal's offset: 12 for D3DFVF_XYZ.
    const UINT normalAt = positionSize(fvf);
    const DWORD nv = mesh->GetNumVertices(), nf = mesh->GetNumFaces();
    const bool wide = mesh->GetOptions() & D3DXMESH_32BIT;

    // Allocated before any lock, so running out of memory leaves none held.
    std::vector<uint32_t> indices(size_t(nf) * 3);
    BYTE* ib = nullptr;
    if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &ib)) || !ib)
        return D3DERR_INVALIDCALL;
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = wide ? reinterpret_cast<const uint32_t*>(ib)[i] : reinterpret_cast<const uint16_t*>(ib)[i];
    mesh->UnlockIndexBuffer();
    // Checked once here, after the unlock, because the indices later address sums and the locked
    // vertices directly.
    for (uint32_t i : indices)
        if (i >= nv)
            return D3DERR_INVALIDCALL;

    // Doubles keep the squares in range: an edge of 1e20 squares to 1e40, which a float cannot
    // hold.
    struct V {
        double x, y, z;
        V operator-(const V& o) const { return {x - o.x, y - o.y, z - o.z}; }
        double dot(const V& o) const { return x * o.x + y * o.y + z * o.z; }
        V cross(const V& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
        double length() const { return std::sqrt(dot(*this)); }
    };
    std::vector<V> sums(nv, V{0, 0, 0});
    BYTE* vb = nullptr;
    if (FAILED(mesh->LockVertexBuffer(0, &vb)) || !vb)
        return D3DERR_INVALIDCALL;
    auto position = [&](uint32_t v) {
        float p[3];
        std::memcpy(p, vb + size_t(v) * stride, 12);
        return V{p[0], p[1], p[2]};
    };
    for (size_t f = 0; f < nf; ++f) {
        const uint32_t* t = &indices[f * 3];
        const V p[3] = {position(t[0]), position(t[1]), position(t[2])};
        // Corner order sets the side: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1). The length is twice
        // the area and is divided out below, so large faces weigh no more than small ones.
        V n = (p[1] - p[0]).cross(p[2] - p[0]);
        const double len = n.length();
        // Written as a negation so that a NaN length skips the face too.
        if (!(len > 0.0))
            continue;
        n = {n.x / len, n.y / len, n.z / len};
        for (int k = 0; k < 3; ++k) {
            // The two edges leaving corner k. A right triangle with equal legs adds its normal
            // times pi/2 at the square corner and pi/4 at each of the others.
            const V a = p[(k + 1) % 3] - p[k], b = p[(k + 2) % 3] - p[k];
            const double la = a.length(), lb = b.length();
            if (!(la > 0.0 && lb > 0.0))
                continue;
            // Rounding can carry the cosine just past 1, where acos returns NaN and would spoil
            // the vertex's whole sum.
            const double angle = std::acos(std::clamp(a.dot(b) / (la * lb), -1.0, 1.0));
            V& s = sums[t[k]];
            s = {s.x + n.x * angle, s.y + n.y * angle, s.z + n.z * angle};
        }
    }
    for (DWORD v = 0; v < nv; ++v) {
        const V& sum = sums[v];
        const double len = sum.length();
        float n[3] = {0, 0, 0};
        // Opposed faces can cancel to a zero sum, and bad positions can make it non-finite; both
        // leave the normal at zero.
        if (len > 0.0 && std::isfinite(len))
            n[0] = float(sum.x / len), n[1] = float(sum.y / len), n[2] = float(sum.z / len);
        std::memcpy(vb + size_t(v) * stride + normalAt, n, 12);
    }
    mesh->UnlockVertexBuffer();
    return D3D_OK;
}

}  // namespace
