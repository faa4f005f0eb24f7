// Triangle meshes built from a few convex solids, written as text .x files,
// and drawn by a small software rasteriser for previews and the title picture.
#pragma once

#include "Image.h"

#include <string>
#include <vector>

namespace artgen {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 normalised(Vec3 v);

struct Material {
    std::string name;
    Rgb diffuse;
    float power = 0;
    Rgb specular;
    Rgb emissive;
    std::string texture;  // as the game opens it, e.g. "Data/ship_hull.jpg"; empty for none
    const Image* textureImage = nullptr;  // for previews only
};

struct Vertex {
    Vec3 p;
    float u = 0, v = 0;
};

struct Face {
    int a, b, c;
    int material;
};

// Faces wind so that cross(b - a, c - a) points out of the solid: with the
// loader's normals that side faces the light.
class Mesh {
public:
    std::vector<Vertex> vertices;
    std::vector<Face> faces;
    std::vector<Material> materials;

    int addMaterial(Material m);
    // One flat facet: its own vertices, so the loader's normals stay crisp.
    // Turned to face away from `inside`.
    void addTriangle(Vec3 a, Vec3 b, Vec3 c, Vec3 inside, int material, float uvScale = 1.0f);
    void addQuad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 inside, int material, float uvScale = 1.0f);

    // A convex outline in the xy plane lifted to a slab: the face toward the
    // camera (z = zFront) is `inset` smaller than the back (z = zBack), which bevels it.
    void addSlab(const std::vector<Vec3>& outline, float zFront, float zBack, float inset, int material,
                 float uvScale = 1.0f);
    // A loft along y through cross-sections: each section is a ring of
    // `sides` points around (cx, y, cz), half-width rx, reaching rzFront
    // toward the camera and rzBack away from it. A section with rx = 0 is a
    // point (nose or tail); open ends are closed flat.
    struct Section {
        float y, cx, cz, rx, rzFront, rzBack;
    };
    void addLoft(const std::vector<Section>& sections, int sides, int material, float uvScale = 1.0f);
    // A faceted ellipsoid (or its front half when `half`), smooth-shaded by sharing vertices.
    void addEllipsoid(Vec3 centre, Vec3 radii, int rings, int segments, int material, bool frontHalf = false);

    // Mean of the vertex positions and the largest distance from it: the
    // loader's bounding sphere over these vertices.
    float boundingRadius(Vec3* centre = nullptr) const;
    // Per vertex, the normalised sum of the normals of the faces using it.
    std::vector<Vec3> vertexNormals() const;
    void extents(Vec3& lo, Vec3& hi) const;

    std::string toXText(const std::string& frameName) const;
};

// Renders the mesh with the game's fixed-function lighting (one point light,
// a global ambient, material ambient = diffuse, texture modulate), z-buffered.
struct Camera {
    Vec3 eye{0, 0, -15};
    float fovY = 0.7853982f;
    float aspect = 1.25f;
    bool orthographic = false;
    float orthoHalfHeight = 1.0f;  // for orthographic views
};
struct Light {
    Vec3 position{0, 2, -10};
    float intensity = 2.0f;
    Rgb ambient = rgb255(5, 5, 5);
};
// `rotation` is a 3x3 row-major matrix applied to the model before placing it at `at`.
void renderMesh(const Mesh& mesh, Image& target, std::vector<float>& depth, const Camera& camera, const Light& light,
                Vec3 at, const float rotation[9] = nullptr);

} // namespace artgen
