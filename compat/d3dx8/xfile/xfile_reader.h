// The .x reader without a device: text, binary and MSZIP-compressed bodies in
// memory become one merged, triangulated mesh with its materials. Used by the
// mesh loader, the model inspector, the fuzz targets and the tests.
#pragma once

#include <d3d8.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "load_report.h"

namespace compat::file {
class Reader;
}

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

// What one file may make the reader hold; past either the load fails with
// a message giving the limit.
constexpr uint64_t kMaxInflatedBytes = uint64_t(256) << 20;  // a compressed body, once inflated
constexpr uint64_t kMaxFileBytes = uint64_t(256) << 20;      // a file, as read from disk
constexpr int kMaxFrameDepth = 4096;                         // frames inside frames
// What the merged mesh may have: polygons as their fans, and vertices once
// split for normals. Building and optimising hold about 100 bytes for each.
constexpr uint32_t kMaxTriangles = uint32_t(1) << 22;
constexpr uint32_t kMaxVertices = uint32_t(1) << 22;

// The material a mesh without a material list gets.
Material defaultMaterial();

// Why a load failed: the file could not be read, its data is not a model
// this reader takes, or memory ran out (never Device here).
using Failure = compat::LoadFailure;

// Reads a whole .x file held in memory. On failure returns false, leaves
// `message` as "<name>:<line>: <what>" (text) or "<name>: byte <n>: <what>"
// (binary), and `scene` in an unspecified state.
bool parse(const void* data, size_t size, const char* name, Scene& scene, std::string& message,
           Failure* why = nullptr);

// Reads the file from disk, then parse(). Only a regular file is read, and
// it is opened without blocking; one that cannot be read fails with the
// reason ("cannot open: <the system's reason>", "not a regular file", a
// file past kMaxFileBytes "file too large (N bytes, at most M)", ...).
// Allocation failures fail the load ("out of memory"), never throw.
// A plain text file is read through a window of windowBytes, moved on as it
// is parsed; binary and compressed files are read whole.
constexpr size_t kReadWindowBytes = size_t(256) << 10;
bool parseFile(const char* path, Scene& scene, std::string& message, Failure* why = nullptr,
               size_t windowBytes = kReadWindowBytes);

// parseFile() on a file already open and not yet read from; `name` names it
// in messages.
bool parseOpen(compat::file::Reader& file, const char* name, Scene& scene, std::string& message,
               Failure* why = nullptr, size_t windowBytes = kReadWindowBytes);

}  // namespace xfile
