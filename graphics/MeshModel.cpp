// Loads a .x model with its materials and textures, and draws it at a world
// position. A texture that cannot be made leaves its subset untextured.
#include "graphics/MeshModel.h"

#include <cstdint>
#include <map>
#include <string>

namespace {

// What one model's textures may hold in memory, every level of each
// distinct file counted once; a model past it does not load.
const std::uint64_t kMaxTextureBytes = std::uint64_t(256) << 20;

std::uint64_t textureBytes(IDirect3DTexture8* texture)
{
    std::uint64_t total = 0;
    for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc;
        if (SUCCEEDED(texture->GetLevelDesc(level, &desc)))
            total += desc.Size;
    }
    return total;
}

}  // namespace

void MeshModel::load(IDirect3DDevice8* device, const char* fileName)
{
    ID3DXBuffer* materialBuffer = nullptr;
    D3DXLoadMeshFromX(fileName, D3DXMESH_SYSTEMMEM, device, nullptr, &materialBuffer, &materialCount, &mesh);
    // A file that would not load leaves no mesh; the caller checks for that.
    if (!mesh || !materialBuffer) {
        if (materialBuffer)
            materialBuffer->Release();
        materialCount = 0;
        return;
    }

    const auto* records = static_cast<const D3DXMATERIAL*>(materialBuffer->GetBufferPointer());
    materials = new D3DMATERIAL8[materialCount];
    textures = new IDirect3DTexture8*[materialCount]();
    // Materials that name the same file share one texture (or its failure).
    std::map<std::string, DWORD> firstNaming;
    std::uint64_t textureTotal = 0;
    for (DWORD i = 0; i < materialCount; ++i) {
        materials[i] = records[i].MatD3D;
        // The loader leaves ambient unset; lit by the scene's ambient it
        // should follow the surface's own colour.
        materials[i].Ambient = materials[i].Diffuse;
        if (!records[i].pTextureFilename)
            continue;
        const auto [named, first] = firstNaming.emplace(records[i].pTextureFilename, i);
        if (!first) {
            textures[i] = textures[named->second];
            if (textures[i])
                textures[i]->AddRef();
            continue;
        }
        // Names are opened as stored: relative to the working directory.
        if (FAILED(D3DXCreateTextureFromFileA(device, records[i].pTextureFilename, &textures[i]))) {
            textures[i] = nullptr;
            continue;
        }
        textureTotal += textureBytes(textures[i]);
        if (textureTotal > kMaxTextureBytes) {
            materialBuffer->Release();
            release();
            return;
        }
    }

    D3DXComputeNormals(mesh, nullptr);
    mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr, nullptr, nullptr);
    materialBuffer->Release();

    BYTE* vertices = nullptr;
    mesh->LockVertexBuffer(0, &vertices);
    D3DXVECTOR3 centre;
    D3DXComputeBoundingSphere(vertices, mesh->GetNumVertices(), mesh->GetFVF(), &centre, &boundingRadius);
    mesh->UnlockVertexBuffer();
}

void MeshModel::draw(IDirect3DDevice8* device, float x, float y, float z)
{
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, x, y, z);
    device->SetTransform(D3DTS_WORLD, &world);
    for (DWORD i = 0; i < materialCount; ++i) {
        device->SetMaterial(&materials[i]);
        device->SetTexture(0, textures[i]);
        mesh->DrawSubset(i);
    }
}

void MeshModel::release()
{
    delete[] materials;
    materials = nullptr;
    if (textures) {
        for (DWORD i = 0; i < materialCount; ++i)
            if (textures[i])
                textures[i]->Release();
        delete[] textures;
        textures = nullptr;
    }
    materialCount = 0;
    if (mesh) {
        mesh->Release();
        mesh = nullptr;
    }
}
