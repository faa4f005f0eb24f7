// D3DXLoadMeshFromX: the .x reader's scene made into a mesh on the device,
// with the material and adjacency buffers the caller asks for. A failed
// load releases all it made and says why (load_report.h).
#include <d3dx8.h>

#include "d3dx_buffer.h"
#include "load_report.h"
#include "mesh_object.h"
#include "xfile_reader.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace compat::mesh {

namespace {

void report(const std::string& message)
{
    compat::reportLoadFailure(message);
}

ID3DXBuffer* materialBuffer(const std::vector<xfile::Material>& materials)
{
    size_t size = materials.size() * sizeof(D3DXMATERIAL);
    for (const xfile::Material& m : materials)
        if (m.hasTexture)
            size += m.texture.size() + 1;
    if (size > 0xFFFFFFFFu)
        return nullptr;
    Buffer* b = newBuffer(DWORD(size));
    if (!b)
        return nullptr;
    auto* records = static_cast<D3DXMATERIAL*>(b->GetBufferPointer());
    char* names = reinterpret_cast<char*>(records + materials.size());
    for (size_t i = 0; i < materials.size(); ++i) {
        records[i].MatD3D = materials[i].material;
        records[i].pTextureFilename = nullptr;
        if (materials[i].hasTexture) {
            std::memcpy(names, materials[i].texture.c_str(), materials[i].texture.size() + 1);
            records[i].pTextureFilename = names;
            names += materials[i].texture.size() + 1;
        }
    }
    return b;
}

// What one load makes; released whole when any step fails.
struct Loaded {
    Mesh* mesh = nullptr;
    ID3DXBuffer* materials = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    DWORD materialCount = 0;

    void release()
    {
        for (IUnknown* object : {static_cast<IUnknown*>(mesh), static_cast<IUnknown*>(materials),
                                 static_cast<IUnknown*>(adjacency)})
            if (object)
                object->Release();
        *this = Loaded{};
    }
};

// May throw std::bad_alloc; the caller turns that into a failed load.
HRESULT loadFromX(const char* fileName, DWORD options, IDirect3DDevice8* device, bool wantMaterials,
                  bool wantAdjacency, Loaded& out)
{
    xfile::Scene scene;
    std::string message;
    xfile::Failure why = xfile::Failure::None;
    if (!xfile::parseFile(fileName, scene, message, &why)) {
        report(message);
        return why == xfile::Failure::Memory ? E_OUTOFMEMORY
               : why == xfile::Failure::File ? E_FAIL
                                             : D3DXERR_INVALIDDATA;
    }
    HRESULT hr = createMesh(DWORD(scene.triangleCount()), DWORD(scene.positions.size()), options, scene.fvf(), device,
                            &out.mesh);
    if (FAILED(hr)) {
        report(std::string(fileName) + ": cannot create the mesh");
        return hr;
    }
    if (FAILED(hr = out.mesh->fill(scene))) {
        report(std::string(fileName) + ": cannot fill the mesh");
        return hr;
    }
    if (wantMaterials && !(out.materials = materialBuffer(scene.materials)))
        throw std::bad_alloc();
    if (wantAdjacency) {
        std::vector<DWORD> adj = adjacencyOf(scene.indices);
        if (FAILED(D3DXCreateBuffer(DWORD(adj.size() * sizeof(DWORD)), &out.adjacency)))
            throw std::bad_alloc();
        std::memcpy(out.adjacency->GetBufferPointer(), adj.data(), adj.size() * sizeof(DWORD));
    }
    out.materialCount = DWORD(scene.materials.size());
    return D3D_OK;
}

}  // namespace

}  // namespace compat::mesh

HRESULT WINAPI D3DXLoadMeshFromX(LPCSTR fileName, DWORD options, LPDIRECT3DDEVICE8 device, LPD3DXBUFFER* adjacency,
                                 LPD3DXBUFFER* materials, PDWORD numMaterials, LPD3DXMESH* mesh)
{
    if (mesh)
        *mesh = nullptr;
    if (adjacency)
        *adjacency = nullptr;
    if (materials)
        *materials = nullptr;
    if (numMaterials)
        *numMaterials = 0;
    if (!fileName || !device || !mesh)
        return D3DERR_INVALIDCALL;

    compat::mesh::Loaded loaded;
    HRESULT hr;
    try {
        hr = compat::mesh::loadFromX(fileName, options, device, materials != nullptr, adjacency != nullptr, loaded);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
        compat::mesh::report(std::string(fileName) + ": out of memory");
    }
    if (FAILED(hr)) {
        loaded.release();
        return hr;
    }
    if (materials)
        *materials = loaded.materials;
    if (adjacency)
        *adjacency = loaded.adjacency;
    if (numMaterials)
        *numMaterials = loaded.materialCount;
    *mesh = loaded.mesh;
    return D3D_OK;
}
