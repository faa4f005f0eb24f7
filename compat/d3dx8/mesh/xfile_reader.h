// The .x reader without a device: text, binary and MSZIP-compressed bodies in
// memory become one merged, triangulated mesh with its materials. Used by the
// mesh loader, the model inspector, the fuzz targets and the tests.
#pragma once

#include <d3d8.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xfile {

struct Float3 {
    float x, y, z;
};
struct Float2 {
    float u, v;
};

struct Material {
    D3DMATERIAL8 material;
    bool hasTexture = false;
    std::string texture;
};

// Vertex arrays run in parallel; the optional ones are empty when no part of
// the file has them. Triangles are sorted by attribute (stable).
struct Scene {
    std::vector<Float3> positions;
    std::vector<Float3> normals;
    std::vector<Float2> texCoords;
    std::vector<DWORD> colors;
    std::vector<uint32_t> indices;    // three per triangle
    std::vector<DWORD> attributes;    // one per triangle
    std::vector<Material> materials;  // attribute ids index this

    DWORD fvf() const;
    size_t triangleCount() const { return attributes.size(); }
};

// The material a mesh without a material list gets.
Material defaultMaterial();

// Reads a whole .x file held in memory. On failure returns false, leaves
// `message` as "<name>:<line>: <what>" (text) or "<name>: byte <n>: <what>"
// (binary), and `scene` in an unspecified state.
bool parse(const void* data, size_t size, const char* name, Scene& scene, std::string& message);

// Reads the file from disk, then parse(); a file that cannot be opened fails
// with a message and sets *notFound.
bool parseFile(const char* path, Scene& scene, std::string& message, bool* notFound = nullptr);

}  // namespace xfile
