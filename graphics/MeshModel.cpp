// Loads a .x model with its materials and textures, and draws it at a world
// position. A texture that cannot be made leaves its subset untextured.
#include "graphics/MeshModel.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// What one model's textures may hold in memory, every level of each
// distinct file counted once; a model past it does not load.
const std::uint64_t kMaxTextureBytes = std::uint64_t(256) << 20;

// What the texture of a picture this size takes: 4 bytes a texel, every
// level of its chain.
std::uint64_t chainBytes(UINT width, UINT height)
{
    std::uint64_t total = 0;
    for (;;) {
        total += std::uint64_t(width) * height * 4;
        if (width <= 1 && height <= 1)
            return total;
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
}

// Says why a model is refused for its textures, on the debugger output.
void reportOverBudget(const char* fileName, std::uint64_t bytes, const D3DXIMAGE_INFO& info)
{
    char line[256];
    std::snprintf(line, sizeof line,
                  "%s: its textures would take %llu MB with a %u x %u picture; a model may have %llu MB\n", fileName,
                  static_cast<unsigned long long>(bytes >> 20), info.Width, info.Height,
                  static_cast<unsigned long long>(kMaxTextureBytes >> 20));
    OutputDebugStringA(line);
}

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

std::string textureFileKey(const char* name)
{
    const bool rooted = name[0] == '/' || name[0] == '\\';
    std::vector<std::string> steps;
    std::string step;
    for (const char* at = name;; ++at) {
        const char c = *at;
        if (c != '/' && c != '\\' && c != '\0') {
            step += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            continue;
        }
        if (step == ".." && !steps.empty() && steps.back() != "..")
            steps.pop_back();
        else if (step == ".." && rooted)
            step.clear();  // above the root is the root
        else if (!step.empty() && step != ".")
            steps.push_back(step);
        step.clear();
        if (c == '\0')
            break;
    }
    std::string key = rooted ? "/" : "";
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (i > 0)
            key += '/';
        key += steps[i];
    }
    return key;
}

void MeshModel::load(IDirect3DDevice8* device, const char* fileName, bool (*stopLoading)())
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
    // Materials that name the same file, however they spell it, share one
    // texture (or its failure): the file is read once.
    std::map<std::string, DWORD> firstNaming;
    std::uint64_t textureTotal = 0;
    bool stopped = false;
    for (DWORD i = 0; i < materialCount; ++i) {
        materials[i] = records[i].MatD3D;
        // The loader leaves ambient unset; lit by the scene's ambient it
        // should follow the surface's own colour.
        materials[i].Ambient = materials[i].Diffuse;
        if (!records[i].pTextureFilename || stopped)
            continue;
        const auto [named, first] = firstNaming.emplace(textureFileKey(records[i].pTextureFilename), i);
        if (!first) {
            textures[i] = textures[named->second];
            if (textures[i])
                textures[i]->AddRef();
            continue;
        }
        // The budget from the picture's header, before it is decoded; a
        // file whose header cannot be read fails in the load below.
        D3DXIMAGE_INFO info;
        if (SUCCEEDED(D3DXGetImageInfoFromFileA(records[i].pTextureFilename, &info)) &&
            textureTotal + chainBytes(info.Width, info.Height) > kMaxTextureBytes) {
            reportOverBudget(fileName, textureTotal + chainBytes(info.Width, info.Height), info);
            materialBuffer->Release();
            release();
            return;
        }
        // Names are opened as stored: relative to the working directory.
        if (FAILED(D3DXCreateTextureFromFileA(device, records[i].pTextureFilename, &textures[i])))
            textures[i] = nullptr;
        else
            textureTotal += textureBytes(textures[i]);
        if (textureTotal > kMaxTextureBytes) {
            materialBuffer->Release();
            release();
            return;
        }
        stopped = stopLoading && stopLoading();
    }
    if (stopped) {
        materialBuffer->Release();
        return;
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
