/*
 * Implements a mesh whose vertices and indices live in device buffers while the per-face
 * attributes and the table of attribute ranges stay in ordinary memory. createMesh validates the
 * request, constructs the object and has createBuffers make the buffers, which the lock, fill and
 * draw methods then use without a null check. The table is derived from the attributes and indices
 * together, so unlocking either one marks it stale, and DrawSubset or GetAttributeTable rebuilds
 * it on the next call. fill loads a whole scene and builds the table at once.
 */
#include "mesh_object.h"

#include "vertex_format.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace compat::mesh {

// The caller passes the vertex or the index bits, so one function serves both buffers. System
// memory wins when both bits are set, and the default pool applies when neither is.
D3DPOOL poolFor(DWORD options, DWORD systemBit, DWORD managedBit)
{
    if (options & systemBit)
        return D3DPOOL_SYSTEMMEM;
    if (options & managedBit)
        return D3DPOOL_MANAGED;
    return D3DPOOL_DEFAULT;
}

DWORD usageFor(DWORD options, DWORD writeOnlyBit, DWORD dynamicBit)
{
    DWORD usage = 0;
    if (options & writeOnlyBit)
        usage |= D3DUSAGE_WRITEONLY;
    if (options & dynamicBit)
        usage |= D3DUSAGE_DYNAMIC;
    // This option has no separate vertex and index form, so it reaches both buffers.
    if (options & D3DXMESH_DONOTCLIP)
        usage |= D3DUSAGE_DONOTCLIP;
    return usage;
}

// Attributes start at zero, so until they are changed the whole mesh is one subset, number 0. The
// buffers do not exist until createBuffers succeeds.
Mesh::Mesh(IDirect3DDevice8* device, DWORD faces, DWORD vertices, DWORD options, DWORD fvf)
    : device_(device), faces_(faces), vertices_(vertices), options_(options), fvf_(fvf),
      stride_(D3DXGetFVFVertexSize(fvf)), attributes_(faces, 0)
{
}

HRESULT Mesh::createBuffers()
{
    // The 32-bit size products here and below cannot wrap for a mesh from createMesh, which checks
    // both in 64 bits first.
    HRESULT hr = device_->CreateVertexBuffer(vertices_ * stride_,
                                             usageFor(options_, D3DXMESH_VB_WRITEONLY, D3DXMESH_VB_DYNAMIC), fvf_,
                                             poolFor(options_, D3DXMESH_VB_SYSTEMMEM, D3DXMESH_VB_MANAGED), vb_.put());
    if (FAILED(hr))
        return hr;
    return device_->CreateIndexBuffer(faces_ * 3 * indexSize(),
                                      usageFor(options_, D3DXMESH_IB_WRITEONLY, D3DXMESH_IB_DYNAMIC),
                                      is32() ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                      poolFor(options_, D3DXMESH_IB_SYSTEMMEM, D3DXMESH_IB_MANAGED), ib_.put());
}

HRESULT Mesh::DrawSubset(DWORD attribId)
{
    // A rebuild locks the index buffer for reading, so it has to come before any drawing.
    if (!tableValid_ && FAILED(buildTable()))
        return D3DERR_INVALIDCALL;
    bool bound = false;
    // A table in attribute order (every loaded or optimised mesh) is searched,
    // so drawing each of many subsets does not cost the whole table each time.
    auto first = table_.begin();
    if (tableSorted_)
        first = std::lower_bound(table_.begin(), table_.end(), attribId,
                                 [](const D3DXATTRIBUTERANGE& r, DWORD id) { return r.AttribId < id; });
    for (auto it = first; it != table_.end(); ++it) {
        const D3DXATTRIBUTERANGE& range = *it;
        // Neighbouring runs differ in attribute, so a sorted table holds at most one range for
        // each. With ids 0, 2, 5 and attribId 3, the search lands on 5 and stops here; nothing is
        // drawn and the result is still D3D_OK.
        if (tableSorted_ && range.AttribId != attribId)
            break;
        if (range.AttribId != attribId || range.FaceCount == 0)
            continue;
        // Device state is set once, and only when there is something to draw, so an absent subset
        // leaves it untouched.
        if (!bound) {
            device_->SetVertexShader(fvf_);
            device_->SetStreamSource(0, vb_.get(), stride_);
            device_->SetIndices(ib_.get(), 0);
            bound = true;
        }
        // The range gives the lowest vertex and the span of vertices used; faces become index
        // positions by a factor of three, so face 10 starts at index 30.
        device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, range.VertexStart, range.VertexCount,
                                      range.FaceStart * 3, range.FaceCount);
    }
    return D3D_OK;
}

HRESULT Mesh::GetDevice(LPDIRECT3DDEVICE8* device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    *device = device_.share();
    return D3D_OK;
}

HRESULT Mesh::GetVertexBuffer(LPDIRECT3DVERTEXBUFFER8* buffer)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = vb_.share();
    return D3D_OK;
}

HRESULT Mesh::GetIndexBuffer(LPDIRECT3DINDEXBUFFER8* buffer)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = ib_.share();
    return D3D_OK;
}

HRESULT Mesh::LockVertexBuffer(DWORD flags, BYTE** data)
{
    if (!data)
        return D3DERR_INVALIDCALL;
    return vb_->Lock(0, 0, data, flags);
}

HRESULT Mesh::UnlockVertexBuffer()
{
    return vb_->Unlock();
}

HRESULT Mesh::LockIndexBuffer(DWORD flags, BYTE** data)
{
    if (!data)
        return D3DERR_INVALIDCALL;
    return ib_->Lock(0, 0, data, flags);
}

HRESULT Mesh::UnlockIndexBuffer()
{
    // The lock flags are not remembered, so even a read-only lock costs a rebuild of the table.
    tableValid_ = false;
    return ib_->Unlock();
}

HRESULT Mesh::GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* tableSize)
{
    if (!tableValid_ && FAILED(buildTable()))
        return D3DERR_INVALIDCALL;
    // Either pointer may be null: a first call with only tableSize tells the caller how many
    // ranges the array for a second call must hold.
    if (tableSize)
        *tableSize = DWORD(table_.size());
    if (table)
        std::copy(table_.begin(), table_.end(), table);
    return D3D_OK;
}

// Hands out the vector's own storage, one DWORD per face. fill and the optimiser swap that vector,
// so the pointer must not be kept across them.
HRESULT Mesh::LockAttributeBuffer(DWORD, DWORD** data)
{
    if (!data)
        return D3DERR_INVALIDCALL;
    *data = attributes_.data();
    return D3D_OK;
}

HRESULT Mesh::UnlockAttributeBuffer()
{
    tableValid_ = false;
    return D3D_OK;
}

// Fills the mesh from the reader's scene, taking its attributes; the
// faces come sorted by attribute.
HRESULT Mesh::fill(xfile::Scene& scene)
{
    // The scene must match the mesh: one position per vertex, and an FVF with exactly the
    // components the scene has. They are packed in FVF order, so position, normal and colour put
    // the texture coordinates at byte 28.
    BYTE* v = nullptr;
    if (FAILED(vb_->Lock(0, 0, &v, 0)) || !v)
        return D3DERR_INVALIDCALL;
    const bool normals = !scene.normals.empty(), colors = !scene.colors.empty(), tex = !scene.texCoords.empty();
    for (size_t i = 0; i < scene.positions.size(); ++i) {
        BYTE* at = v + i * stride_;
        std::memcpy(at, &scene.positions[i], 12);
        at += 12;
        if (normals) {
            std::memcpy(at, &scene.normals[i], 12);
            at += 12;
        }
        if (colors) {
            std::memcpy(at, &scene.colors[i], 4);
            at += 4;
        }
        if (tex)
            std::memcpy(at, &scene.texCoords[i], 8);
    }
    vb_->Unlock();
    // The order matters: writeIndices marks the table stale, and buildTable then needs the new
    // attributes in place before it marks the table valid.
    writeIndices(scene.indices);
    attributes_.swap(scene.attributes);
    // Made here from the indices in hand, so drawing never reads back
    // a buffer that may be write-only.
    buildTable(scene.indices);
    return D3D_OK;
}

HRESULT Mesh::readIndices(std::vector<uint32_t>& out)
{
    out.resize(size_t(faces_) * 3);  // before the lock, which a throw would leave held
    BYTE* p = nullptr;
    if (FAILED(ib_->Lock(0, 0, &p, D3DLOCK_READONLY)) || !p)
        return D3DERR_INVALIDCALL;
    if (is32()) {
        std::memcpy(out.data(), p, out.size() * 4);
    } else {
        // Widened to 32 bits so that the callers handle one index type whatever the buffer's
        // format.
        const auto* s = reinterpret_cast<const uint16_t*>(p);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = s[i];
    }
    ib_->Unlock();
    return D3D_OK;
}

void Mesh::writeIndices(const std::vector<uint32_t>& in)
{
    BYTE* p = nullptr;
    if (FAILED(ib_->Lock(0, 0, &p, 0)) || !p)
        return;
    if (is32()) {
        std::memcpy(p, in.data(), in.size() * 4);
    } else {
        auto* d = reinterpret_cast<uint16_t*>(p);
        // Narrowing loses nothing while indices stay below the vertex count, since createMesh
        // permits this format only up to 65535 vertices.
        for (size_t i = 0; i < in.size(); ++i)
            d[i] = uint16_t(in[i]);
    }
    ib_->Unlock();
    tableValid_ = false;
}

// One range per run of faces with the same attribute.
HRESULT Mesh::buildTable()
{
    std::vector<uint32_t> indices;
    if (FAILED(readIndices(indices)))
        return D3DERR_INVALIDCALL;
    buildTable(indices);
    return D3D_OK;
}

void Mesh::buildTable(const std::vector<uint32_t>& indices)
{
    // Clearing keeps the vector's capacity, which the optimiser relies on: it reserves the ranges
    // beforehand so that this step cannot run out of memory.
    table_.clear();
    for (DWORD s = 0; s < faces_;) {
        DWORD e = s;
        uint32_t lo = 0xFFFFFFFFu, hi = 0;
        // Face s matches itself, so each pass takes at least one face and the outer loop advances.
        while (e < faces_ && attributes_[e] == attributes_[s]) {
            for (int k = 0; k < 3; ++k) {
                lo = std::min(lo, indices[e * 3 + k]);
                hi = std::max(hi, indices[e * 3 + k]);
            }
            ++e;
        }
        // Attributes 0, 0, 2 on faces (0,1,2), (2,1,3), (4,5,6) give {0, 0, 2, 0, 4} and {2, 2, 1,
        // 4, 3}. The last number is a span, so it also counts unused vertices in between.
        table_.push_back({attributes_[s], s, e - s, lo, hi - lo + 1});
        s = e;
    }
    tableSorted_ = std::is_sorted(table_.begin(), table_.end(), [](const D3DXATTRIBUTERANGE& a,
                                                                   const D3DXATTRIBUTERANGE& b) {
        return a.AttribId < b.AttribId;
    });
    tableValid_ = true;
}

HRESULT createMesh(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, LPDIRECT3DDEVICE8 device,
                   Mesh** out)
{
    *out = nullptr;
    if (!device || numFaces == 0 || numVertices == 0 || vertex_format::positionSize(fvf) == 0)
        return D3DERR_INVALIDCALL;
    // 16-bit indices cannot reach past 65535 vertices.
    if (numVertices > 0xFFFF)
        options |= D3DXMESH_32BIT;
    const uint64_t stride = D3DXGetFVFVertexSize(fvf);
    // Twelve bytes is a face with 32-bit indices, used as the bound for both formats: 357913941
    // faces pass and one more is refused.
    if (uint64_t(numVertices) * stride > 0xFFFFFFFFull || uint64_t(numFaces) * 12 > 0xFFFFFFFFull)
        return D3DERR_INVALIDCALL;
    Mesh* mesh = new (std::nothrow) Mesh(device, numFaces, numVertices, options, fvf);
    if (!mesh)
        return E_OUTOFMEMORY;
    HRESULT hr;
    try {
        hr = mesh->createBuffers();
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    // The destructor is private, so a mesh with missing buffers is given up through Release, and
    // the caller's pointer stays null.
    if (FAILED(hr)) {
        mesh->Release();
        return hr;
    }
    *out = mesh;
    return D3D_OK;
}

}  // namespace compat::mesh

HRESULT WINAPI D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf,
                                 LPDIRECT3DDEVICE8 device, LPD3DXMESH* mesh)
{
    if (!mesh)
        return D3DERR_INVALIDCALL;
    // createMesh sets this only on success, so the caller receives null along with an error code.
    compat::mesh::Mesh* m = nullptr;
    HRESULT hr = compat::mesh::createMesh(numFaces, numVertices, options, fvf, device, &m);
    *mesh = m;
    return hr;
}
