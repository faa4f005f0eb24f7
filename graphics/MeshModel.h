// One model read from a .x file: its mesh, a material and a texture per
// subset, and the radius of the sphere around its vertices.
#pragma once

#include <d3dx8.h>

#include <string>

// The file a texture name stands for, as the platform finds it from the
// working folder: either separator, no "." or empty steps, ".." taken back
// a step, and case not counted. Names of one file have one key.
std::string textureFileKey(const char* name);

class MeshModel {
public:
    float boundingRadius = 0.0f;
    ID3DXMesh* mesh = nullptr;
    DWORD materialCount = 0;
    D3DMATERIAL8* materials = nullptr;
    IDirect3DTexture8** textures = nullptr;

    MeshModel() = default;
    MeshModel(const MeshModel&) = delete;
    MeshModel& operator=(const MeshModel&) = delete;
    ~MeshModel() { release(); }

    // stopLoading, when given, is asked after each texture file: true
    // leaves the rest of the textures unmade and the model as it is.
    void load(IDirect3DDevice8* device, const char* fileName, bool (*stopLoading)() = nullptr);
    // Lets go of the mesh and textures (and so of their device); may be called again.
    void release();
    void draw(IDirect3DDevice8* device, float x, float y, float z);
    float getBoundingRadius() const { return boundingRadius; }
};
