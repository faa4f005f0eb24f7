// ID3DXMesh on the device's vertex and index buffers, with its attribute
// buffer and attribute table kept on our side. Optimising (mesh_optimize.cpp)
// keeps every face: no face is ever dropped.
#pragma once

#include <d3dx8.h>

#include "com_object.h"
#include "xfile_reader.h"

#include <cstdint>
#include <vector>

namespace compat::mesh {

class Mesh final : public compat::ComObject<ID3DXMesh, IID_ID3DXMesh, IID_ID3DXBaseMesh> {
public:
    Mesh(IDirect3DDevice8* device, DWORD faces, DWORD vertices, DWORD options, DWORD fvf);

    HRESULT createBuffers();

    HRESULT DrawSubset(DWORD attribId) override;
    DWORD GetNumFaces() override { return faces_; }
    DWORD GetNumVertices() override { return vertices_; }
    DWORD GetFVF() override { return fvf_; }
    DWORD GetOptions() override { return options_; }
    HRESULT GetDevice(LPDIRECT3DDEVICE8* device) override;
    HRESULT GetVertexBuffer(LPDIRECT3DVERTEXBUFFER8* buffer) override;
    HRESULT GetIndexBuffer(LPDIRECT3DINDEXBUFFER8* buffer) override;
    HRESULT LockVertexBuffer(DWORD flags, BYTE** data) override;
    HRESULT UnlockVertexBuffer() override;
    HRESULT LockIndexBuffer(DWORD flags, BYTE** data) override;
    HRESULT UnlockIndexBuffer() override;
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* tableSize) override;
    HRESULT LockAttributeBuffer(DWORD, DWORD** data) override;
    HRESULT UnlockAttributeBuffer() override;
    HRESULT OptimizeInplace(DWORD flags, const DWORD*, DWORD* adjacencyOut, DWORD* faceRemap,
                            LPD3DXBUFFER* vertexRemap) override;

    // Fills the mesh from the reader's scene, taking its attributes; the
    // faces come sorted by attribute.
    HRESULT fill(xfile::Scene& scene);

    HRESULT readIndices(std::vector<uint32_t>& out);

private:
    ~Mesh() override = default;

    // The faces in their new order: order[f] is the old face now at f.
    struct FaceOrder {
        std::vector<uint32_t> order;
        std::vector<uint32_t> indices;
        std::vector<DWORD> attributes;
    };

    HRESULT optimize(DWORD flags, DWORD* adjacencyOut, DWORD* faceRemap, LPD3DXBUFFER* vertexRemap);
    FaceOrder attributeOrder(const std::vector<uint32_t>& indices, bool sortAttributes) const;
    HRESULT cacheOrder(FaceOrder& faces, bool track) const;
    static HRESULT followMovedFaces(FaceOrder& faces, const std::vector<uint32_t>& out, uint32_t s, uint32_t e);
    std::vector<uint32_t> compactVertices(std::vector<uint32_t>& indices, bool byFirstUse) const;
    HRESULT remapVertices(const std::vector<uint32_t>& newToOld);

    bool is32() const { return options_ & D3DXMESH_32BIT; }
    UINT indexSize() const { return is32() ? 4 : 2; }
    void writeIndices(const std::vector<uint32_t>& in);
    HRESULT buildTable();
    void buildTable(const std::vector<uint32_t>& indices);

    compat::ComPtr<IDirect3DDevice8> device_;
    compat::ComPtr<IDirect3DVertexBuffer8> vb_;
    compat::ComPtr<IDirect3DIndexBuffer8> ib_;
    DWORD faces_;
    DWORD vertices_;
    DWORD options_;
    DWORD fvf_;
    UINT stride_;
    std::vector<DWORD> attributes_;
    std::vector<D3DXATTRIBUTERANGE> table_;
    bool tableValid_ = false;
    bool tableSorted_ = false;  // ranges in attribute order
};

// The checks D3DXCreateMeshFVF makes, then the mesh with its buffers.
HRESULT createMesh(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, LPDIRECT3DDEVICE8 device,
                   Mesh** out);

// Three neighbours per face across edges (0,1), (1,2), (2,0); 0xFFFFFFFF for none.
std::vector<DWORD> adjacencyOf(const std::vector<uint32_t>& indices);

// The pool and usage a mesh's options ask of its buffers.
D3DPOOL poolFor(DWORD options, DWORD systemBit, DWORD managedBit);
DWORD usageFor(DWORD options, DWORD writeOnlyBit, DWORD dynamicBit);

}  // namespace compat::mesh
