// The mesh optimiser: faces sorted by attribute, vertex-cache order within
// each attribute's run, unused vertices dropped, and the face and vertex
// remaps and adjacency a caller asks for. Nothing of the mesh changes until
// every allocation has been made.
#include "mesh_object.h"

#include "d3dx_buffer.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <numeric>

namespace compat::mesh {

namespace {

std::vector<uint32_t> identity(size_t n)
{
    std::vector<uint32_t> v(n);
    std::iota(v.begin(), v.end(), 0u);
    return v;
}

bool isIdentity(const std::vector<uint32_t>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != i)
            return false;
    return true;
}

HRESULT remapBuffer(const std::vector<uint32_t>& newToOld, LPD3DXBUFFER* out)
{
    Buffer* b = newBuffer(DWORD(newToOld.size() * sizeof(DWORD)));
    if (!b)
        return E_OUTOFMEMORY;
    std::memcpy(b->GetBufferPointer(), newToOld.data(), newToOld.size() * sizeof(DWORD));
    *out = b;
    return D3D_OK;
}


constexpr uint32_t kUnused = 0xFFFFFFFFu;

// The optimiser's cost grows with the square of how many faces share a
// vertex (each face it places rescores the faces around the vertices in its
// cache). A run whose faces crowd onto few vertices (a fan of thousands of
// sides, one face repeated) takes the simpler FIFO order, which costs its
// size whatever the sharing; ordinary meshes, a few faces to a vertex, keep
// the better one.
constexpr uint64_t kSharingBudget = 64;  // sum of (faces per vertex)^2, per index

void orderRun(uint32_t* out, const uint32_t* indices, size_t count, size_t vertexCount)
{
    std::vector<uint32_t> uses(vertexCount, 0);
    for (size_t i = 0; i < count; ++i)
        ++uses[indices[i]];
    uint64_t cost = 0;
    for (uint32_t u : uses)
        cost += uint64_t(u) * u;
    if (cost <= kSharingBudget * count)
        meshopt_optimizeVertexCache(out, indices, count, vertexCount);
    else
        meshopt_optimizeVertexCacheFifo(out, indices, count, vertexCount, 16);
}

}  // namespace

std::vector<DWORD> adjacencyOf(const std::vector<uint32_t>& indices)
{
    const size_t faces = indices.size() / 3;
    struct Edge {
        uint64_t key;
        uint32_t slot;  // face * 3 + edge
    };
    std::vector<Edge> edges;
    edges.reserve(faces * 3);
    for (size_t f = 0; f < faces; ++f)
        for (uint32_t e = 0; e < 3; ++e) {
            uint64_t a = indices[f * 3 + e], b = indices[f * 3 + (e + 1) % 3];
            if (a == b)
                continue;
            edges.push_back({std::min(a, b) << 32 | std::max(a, b), uint32_t(f * 3 + e)});
        }
    std::sort(edges.begin(), edges.end(),
              [](const Edge& x, const Edge& y) { return x.key != y.key ? x.key < y.key : x.slot < y.slot; });
    std::vector<DWORD> adjacency(faces * 3, 0xFFFFFFFFu);
    for (size_t i = 0; i + 1 < edges.size();) {
        size_t j = i + 1;
        while (j < edges.size() && edges[j].key == edges[i].key)
            ++j;
        // Only an edge shared by exactly two faces makes them neighbours.
        if (j - i == 2 && edges[i].slot / 3 != edges[i + 1].slot / 3) {
            adjacency[edges[i].slot] = edges[i + 1].slot / 3;
            adjacency[edges[i + 1].slot] = edges[i].slot / 3;
        }
        i = j;
    }
    return adjacency;
}

HRESULT Mesh::OptimizeInplace(DWORD flags, const DWORD*, DWORD* adjacencyOut, DWORD* faceRemap,
                        LPD3DXBUFFER* vertexRemap)
{
    if (vertexRemap)
        *vertexRemap = nullptr;
    try {
        return optimize(flags, adjacencyOut, faceRemap, vertexRemap);
    } catch (const std::bad_alloc&) {
        // Nothing of the mesh changes before the last allocation.
        if (vertexRemap && *vertexRemap) {
            (*vertexRemap)->Release();
            *vertexRemap = nullptr;
        }
        return E_OUTOFMEMORY;
    }
}

HRESULT Mesh::optimize(DWORD flags, DWORD* adjacencyOut, DWORD* faceRemap, LPD3DXBUFFER* vertexRemap)
{
    const bool cache = flags & (D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER);
    const bool sortAttributes = cache || (flags & D3DXMESHOPT_ATTRSORT);
    const bool compact = cache || (flags & D3DXMESHOPT_COMPACT);

    std::vector<uint32_t> indices;
    if (FAILED(readIndices(indices)))
        return D3DERR_INVALIDCALL;
    for (uint32_t i : indices)
        if (i >= vertices_)
            return D3DERR_INVALIDCALL;

    FaceOrder faces = attributeOrder(indices, sortAttributes);
    if (cache && FAILED(cacheOrder(faces, faceRemap != nullptr)))
        return D3DERR_INVALIDCALL;
    const std::vector<uint32_t> newToOld = compact ? compactVertices(faces.indices, cache) : identity(vertices_);
    if (vertexRemap && FAILED(remapBuffer(newToOld, vertexRemap)))
        return E_OUTOFMEMORY;
    std::vector<DWORD> adjacency;
    if (adjacencyOut)
        adjacency = adjacencyOf(faces.indices);
    size_t runs = faces_ ? 1 : 0;
    for (uint32_t f = 1; f < faces_; ++f)
        runs += faces.attributes[f] != faces.attributes[f - 1];
    table_.reserve(runs);  // so that building it below cannot fail

    // Only now does the mesh change.
    if (!isIdentity(newToOld) && FAILED(remapVertices(newToOld))) {
        if (vertexRemap && *vertexRemap) {
            (*vertexRemap)->Release();
            *vertexRemap = nullptr;
        }
        return E_OUTOFMEMORY;
    }
    writeIndices(faces.indices);
    attributes_.swap(faces.attributes);
    buildTable(faces.indices);
    if (faceRemap)
        std::copy(faces.order.begin(), faces.order.end(), faceRemap);
    if (adjacencyOut)
        std::copy(adjacency.begin(), adjacency.end(), adjacencyOut);
    return D3D_OK;
}

// Faces sorted by attribute (stable), or left in their order.
Mesh::FaceOrder Mesh::attributeOrder(const std::vector<uint32_t>& indices, bool sortAttributes) const
{
    FaceOrder out;
    out.order = identity(faces_);
    if (sortAttributes)
        std::stable_sort(out.order.begin(), out.order.end(),
                         [&](uint32_t a, uint32_t b) { return attributes_[a] < attributes_[b]; });
    out.indices.resize(indices.size());
    out.attributes.resize(faces_);
    for (uint32_t f = 0; f < faces_; ++f) {
        std::memcpy(&out.indices[f * 3], &indices[out.order[f] * 3], 3 * sizeof(uint32_t));
        out.attributes[f] = attributes_[out.order[f]];
    }
    return out;
}

// Vertex-cache order within each attribute's run of faces; with `track`,
// `order` follows the faces the optimiser moved. Each run is ordered on
// its own vertices, numbered from 0 in order of first use, so a run costs
// its own size and not the whole mesh's vertex count; the numbering does
// not change the order the optimiser picks.
HRESULT Mesh::cacheOrder(FaceOrder& faces, bool track) const
{
    std::vector<uint32_t> out(faces.indices.size());
    std::vector<uint32_t> local(vertices_, kUnused);
    std::vector<uint32_t> global, runIndices, runOut;
    for (uint32_t s = 0; s < faces_;) {
        uint32_t e = s;
        while (e < faces_ && faces.attributes[e] == faces.attributes[s])
            ++e;
        const uint32_t* in = &faces.indices[size_t(s) * 3];
        const size_t count = size_t(e - s) * 3;
        global.clear();
        runIndices.resize(count);
        for (size_t i = 0; i < count; ++i) {
            uint32_t& l = local[in[i]];
            if (l == kUnused) {
                l = uint32_t(global.size());
                global.push_back(in[i]);
            }
            runIndices[i] = l;
        }
        runOut.resize(count);
        orderRun(runOut.data(), runIndices.data(), count, global.size());
        uint32_t* o = &out[size_t(s) * 3];
        for (size_t i = 0; i < count; ++i)
            o[i] = global[runOut[i]];
        for (uint32_t v : global)
            local[v] = kUnused;
        if (track && FAILED(followMovedFaces(faces, out, s, e)))
            return D3DERR_INVALIDCALL;
        s = e;
    }
    faces.indices.swap(out);
    return D3D_OK;
}

// The optimiser moves whole triangles; finds where each of [s, e) went.
// Identical faces keep their order among themselves.
HRESULT Mesh::followMovedFaces(FaceOrder& faces, const std::vector<uint32_t>& out, uint32_t s, uint32_t e)
{
    struct Face {
        uint32_t a, b, c, at;
        bool operator<(const Face& o) const
        {
            return a != o.a ? a < o.a : b != o.b ? b < o.b : c != o.c ? c < o.c : at < o.at;
        }
        bool sameCorners(const Face& o) const { return a == o.a && b == o.b && c == o.c; }
    };
    auto facesOf = [&](const std::vector<uint32_t>& indices) {
        std::vector<Face> v(e - s);
        for (uint32_t f = s; f < e; ++f)
            v[f - s] = {indices[size_t(f) * 3], indices[size_t(f) * 3 + 1], indices[size_t(f) * 3 + 2], f};
        std::sort(v.begin(), v.end());
        return v;
    };
    const std::vector<Face> before = facesOf(faces.indices), after = facesOf(out);
    std::vector<uint32_t> newOrder(e - s);
    for (size_t i = 0; i < before.size(); ++i) {
        if (!before[i].sameCorners(after[i]))
            return D3DERR_INVALIDCALL;  // not a reordering: cannot happen
        newOrder[after[i].at - s] = faces.order[before[i].at];
    }
    std::copy(newOrder.begin(), newOrder.end(), faces.order.begin() + s);
    return D3D_OK;
}

// Unused vertices dropped; with the cache order, vertices follow first
// use. Rewrites `indices` and returns the old vertex of each new one.
std::vector<uint32_t> Mesh::compactVertices(std::vector<uint32_t>& indices, bool byFirstUse) const
{
    std::vector<uint32_t> newToOld;
    std::vector<uint32_t> oldToNew(vertices_, 0xFFFFFFFFu);
    if (byFirstUse) {
        for (uint32_t& i : indices) {
            if (oldToNew[i] == 0xFFFFFFFFu) {
                oldToNew[i] = uint32_t(newToOld.size());
                newToOld.push_back(i);
            }
            i = oldToNew[i];
        }
        return newToOld;
    }
    for (uint32_t i : indices)
        oldToNew[i] = 0;
    for (uint32_t v = 0; v < vertices_; ++v)
        if (oldToNew[v] == 0) {
            oldToNew[v] = uint32_t(newToOld.size());
            newToOld.push_back(v);
        }
    for (uint32_t& i : indices)
        i = oldToNew[i];
    return newToOld;
}

HRESULT Mesh::remapVertices(const std::vector<uint32_t>& newToOld)
{
    IDirect3DVertexBuffer8* fresh = nullptr;
    const DWORD count = DWORD(newToOld.size());
    HRESULT hr = device_->CreateVertexBuffer(count * stride_,
                                             usageFor(options_, D3DXMESH_VB_WRITEONLY, D3DXMESH_VB_DYNAMIC), fvf_,
                                             poolFor(options_, D3DXMESH_VB_SYSTEMMEM, D3DXMESH_VB_MANAGED), &fresh);
    if (FAILED(hr))
        return hr;
    BYTE *from = nullptr, *to = nullptr;
    if (FAILED(vb_->Lock(0, 0, &from, D3DLOCK_READONLY)) || !from) {
        fresh->Release();
        return D3DERR_INVALIDCALL;
    }
    if (FAILED(fresh->Lock(0, 0, &to, 0)) || !to) {
        vb_->Unlock();
        fresh->Release();
        return D3DERR_INVALIDCALL;
    }
    for (DWORD v = 0; v < count; ++v)
        std::memcpy(to + size_t(v) * stride_, from + size_t(newToOld[v]) * stride_, stride_);
    fresh->Unlock();
    vb_->Unlock();
    vb_ = compat::ComPtr<IDirect3DVertexBuffer8>::adopt(fresh);
    vertices_ = count;
    return D3D_OK;
}

}  // namespace compat::mesh
