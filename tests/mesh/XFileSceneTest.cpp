// What a file's objects make of the one scene: a mesh's lists, materials
// whole and by reference, frames and their transforms, vertices split
// for normals, and texture coordinates from vertex data.
#include "XFileChecks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace xtest;
using xfile::Scene;

TEST(XFileReader, AMeshsFirstListOfEachKindCounts)
{
    Scene s = parseOk(kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
                                " MeshTextureCoords { 3; 0.5;0;, 0.5;0;, 0.5;0;; }\n"
                                " MeshTextureCoords { 3; 0;0;, 0;0;, 0;0;; }\n"
                                " MeshNormals { 1; 0;0;1;; 1; 3;0,0,0;; }\n"
                                " MeshNormals { 2; 1;0;0;, 0;1;0;; 1; 3;0,1,0;; }\n"
                                " MeshVertexColors { 1; 0; 1;0;0;1;;; }\n"
                                " MeshVertexColors { 1; 1; 0;1;0;1;;; } }");
    ASSERT_EQ(s.positions.size(), 3u);
    ASSERT_EQ(s.texCoords.size(), 3u);
    EXPECT_EQ(s.texCoords[2].u, 0.5f);
    ASSERT_EQ(s.normals.size(), 3u);
    expectNear3(s.normals[1], 0, 0, 1);
    ASSERT_EQ(s.colors.size(), 3u);
    EXPECT_EQ(s.colors[0], 0xFFFF0000u);
    EXPECT_EQ(s.colors[1], 0x00FFFFFFu);
}

TEST(XFileReader, NoMaterialListGivesTheDefaultMaterial)
{
    Scene s = parseOk(kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }");
    ASSERT_EQ(s.materials.size(), 1u);
    const D3DMATERIAL8& m = s.materials[0].material;
    EXPECT_EQ(m.Diffuse.r, 0.5f);
    EXPECT_EQ(m.Diffuse.g, 0.5f);
    EXPECT_EQ(m.Diffuse.b, 0.5f);
    EXPECT_EQ(m.Diffuse.a, 0.0f);
    EXPECT_EQ(m.Specular.r, 0.5f);
    EXPECT_EQ(m.Specular.a, 0.0f);
    EXPECT_EQ(m.Ambient.r, 0.0f);
    EXPECT_EQ(m.Ambient.a, 0.0f);
    EXPECT_EQ(m.Emissive.a, 0.0f);
    EXPECT_EQ(m.Power, 0.0f);
    EXPECT_FALSE(s.materials[0].hasTexture);
    EXPECT_EQ(s.attributes, std::vector<DWORD>{0});
}

TEST(XFileReader, MaterialsByReferenceAndShortFaceIndexLists)
{
    const std::string file = kHeader + R"(
Material Red { 1;0;0;1;; 1; 0;0;0;; 0;0;0;; TextureFilename { "red.png"; } }
Material Blue { <11111111-2222-3333-4444-555555555555> 0;0;1;1;; 1; 0;0;0;; 0;0;0;; }
Mesh {
  4; 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;;
  3; 3;0,1,2;, 3;1,3,2;, 3;0,2,3;;
  MeshMaterialList { 3; 2; 2, 0;; { Blue } { <11111111-2222-3333-4444-555555555555> } {Red} }
}
)";
    Scene s = parseOk(file);
    ASSERT_EQ(s.materials.size(), 3u);
    EXPECT_EQ(s.materials[0].material.Diffuse.b, 1.0f);
    EXPECT_EQ(s.materials[1].material.Diffuse.b, 1.0f);
    EXPECT_EQ(s.materials[2].material.Diffuse.r, 1.0f);
    EXPECT_EQ(s.materials[2].texture, "red.png");
    // Face 0 has material 2; faces 1 and 2 repeat the last index, 0.
    EXPECT_EQ(s.attributes, (std::vector<DWORD>{0, 0, 2}));
    EXPECT_EQ(s.indices, (std::vector<uint32_t>{1, 3, 2, 0, 2, 3, 0, 1, 2}));
}

TEST(XFileReader, FaceIndexesMayUseMaterialsPastTheDeclaredCount)
{
    // Two triangles; the list holds three materials (red, green, blue).
    const std::string materials = "Material { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; } Material { 0;1;0;1;; 0; 0;0;0;; 0;0;0;; }"
                                  " Material { 0;0;1;1;; 0; 0;0;0;; 0;0;0;; }";
    const struct {
        const char* head;  // declared count; face index count; indexes
        std::vector<DWORD> attributes;
        std::vector<float> red, green;  // of each kept material's diffuse colour
    } cases[] = {
        // An exporter writes a count of 0 and then the materials the faces use.
        {"0; 2; 0, 0;;", {0, 0}, {1}, {0}},
        {"1; 2; 1, 0;;", {0, 1}, {1, 0}, {0, 1}},
        // Unused materials past the declared count are not kept.
        {"2; 2; 0, 0;;", {0, 0}, {1, 0}, {0, 1}},
        {"0; 2; 2, 1;;", {1, 2}, {1, 0, 0}, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        Scene s = parseOk(kHeader + "Mesh { 4; 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;; 2; 3;0,1,2;, 3;1,3,2;;\n"
                                    " MeshMaterialList { " + c.head + " " + materials + " } }");
        EXPECT_EQ(s.attributes, c.attributes);
        ASSERT_EQ(s.materials.size(), c.red.size());
        for (size_t i = 0; i < c.red.size(); ++i) {
            EXPECT_EQ(s.materials[i].material.Diffuse.r, c.red[i]);
            EXPECT_EQ(s.materials[i].material.Diffuse.g, c.green[i]);
        }
    }
}

TEST(XFileReader, FramesMergeEveryMeshUnderTheirAccumulatedTransforms)
{
    // Top-level mesh untouched; inner mesh under scale 2 (inner frame), then
    // a rotation of 90 degrees about z, then a translation by (10,0,0).
    const std::string file = kHeader + R"(
Mesh top { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;
  MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }
Frame Outer {
  FrameTransformMatrix { 0,1,0,0, -1,0,0,0, 0,0,1,0, 10,0,0,1;; }
  Frame Inner.1 {
    FrameTransformMatrix { 2,0,0,0, 0,2,0,0, 0,0,2,0, 0,0,0,1;; }
    Frame Deeper { Frame Deepest {
      Mesh inner {
        3; 1;0;0;, 0;1;0;, 0;0;1;;
        1; 3;0,1,2;;
        MeshNormals { 1; 1;0;0;; 1; 3;0,0,0;; }
        MeshMaterialList { 1; 1; 0;; Material { 0;0;1;1;; 0; 0;0;0;; 0;0;0;; } }
      }
    } }
  }
}
)";
    Scene s = parseOk(file);
    ASSERT_EQ(s.positions.size(), 6u);
    expectNear3(s.positions[1], 1, 0, 0);
    // (1,0,0) scaled to (2,0,0), rotated to (0,2,0), moved to (10,2,0).
    expectNear3(s.positions[3], 10, 2, 0);
    expectNear3(s.positions[4], 8, 0, 0);
    expectNear3(s.positions[5], 10, 0, 2);
    // Normals: no translation, renormalised; the first mesh had none.
    ASSERT_EQ(s.normals.size(), 6u);
    expectNear3(s.normals[0], 0, 0, 0);
    expectNear3(s.normals[3], 0, 1, 0);
    EXPECT_EQ(s.indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(s.materials.size(), 2u);
    EXPECT_EQ(s.attributes, (std::vector<DWORD>{0, 1}));
    EXPECT_EQ(s.materials[1].material.Diffuse.b, 1.0f);
}

TEST(XFileReader, NormalsUnderAFrameStayPerpendicularToTheirFace)
{
    // A triangle in the plane x + y = 1, its normal given with it; each frame
    // matrix (row-vector convention) moves the triangle, and the normal must
    // stay perpendicular to the moved triangle and of unit length.
    const struct {
        const char* label;
        float m[9];
    } frames[] = {
        {"unequal scales", {1, 0, 0, 0, 4, 0, 0, 0, 1}},
        {"shear", {1, 0, 0, 1, 1, 0, 0, 0, 1}},
        {"mirror, scales and rotation", {0, -2, 0, 1, 0, 0, 0, 0, 3}},
    };
    const float corners[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 1, 1}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.label);
        const float* a = f.m;
        std::string matrix;
        for (int r = 0; r < 3; ++r)
            matrix += std::to_string(a[r * 3]) + "," + std::to_string(a[r * 3 + 1]) + "," +
                      std::to_string(a[r * 3 + 2]) + ",0,";
        Scene s = parseOk(kHeader + "Frame { FrameTransformMatrix { " + matrix + "5,6,7,1;; }\n"
                          "Mesh { 3; 1;0;0;, 0;1;0;, 0;1;1;; 1; 3;0,1,2;;\n"
                          " MeshNormals { 1; 0.70710678;0.70710678;0;; 1; 3;0,0,0;; } } }");
        ASSERT_EQ(s.normals.size(), 3u);
        xfile::Float3 p[3];
        for (int i = 0; i < 3; ++i) {
            const float* c = corners[i];
            p[i] = {c[0] * a[0] + c[1] * a[3] + c[2] * a[6] + 5, c[0] * a[1] + c[1] * a[4] + c[2] * a[7] + 6,
                    c[0] * a[2] + c[1] * a[5] + c[2] * a[8] + 7};
            expectNear3(s.positions[i], p[i].x, p[i].y, p[i].z);
        }
        const xfile::Float3 n = s.normals[0];
        EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f);
        for (int e = 1; e < 3; ++e) {
            const xfile::Float3 edge{p[e].x - p[0].x, p[e].y - p[0].y, p[e].z - p[0].z};
            EXPECT_NEAR(n.x * edge.x + n.y * edge.y + n.z * edge.z, 0.0f, 1e-5f) << e;
        }
        // And it keeps facing the side it faced: +x+y goes to where (1,1,0) moves.
        const float out = n.x * (a[0] + a[3]) + n.y * (a[1] + a[4]) + n.z * (a[2] + a[5]);
        EXPECT_GT(out, 0.0f);
    }
}

TEST(XFileReader, FramesNestToTheDocumentedDepth)
{
    // Each level moves by (1,0,0); the mesh sits at the deepest level allowed.
    auto nested = [](int depth) {
        std::string file = kHeader;
        for (int i = 0; i < depth; ++i)
            file += "Frame{FrameTransformMatrix{1,0,0,0,0,1,0,0,0,0,1,0,1,0,0,1;;}\n";
        return file + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n" + std::string(size_t(depth), '}');
    };
    Scene s = parseOk(nested(xfile::kMaxFrameDepth));
    ASSERT_EQ(s.positions.size(), 3u);
    expectNear3(s.positions[0], xfile::kMaxFrameDepth, 0, 0);
    expectNear3(s.positions[2], xfile::kMaxFrameDepth, 1, 0);
    // One level more fails on the line of that frame (the header is line 1), naming the limit.
    EXPECT_EQ(parseError(nested(xfile::kMaxFrameDepth + 1)),
              "t.x:" + std::to_string(xfile::kMaxFrameDepth + 2) + ": frames nest deeper than the limit of 4096");
}

TEST(XFileReader, APositionWithTwoNormalsIsSplit)
{
    // Two triangles share the edge 1-2 but have different normals there;
    // normal 2 repeats normal 0's value, so it does not split vertex 0.
    const std::string file = kHeader + R"(
Mesh {
  4; 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;;
  3; 3;0,1,2;, 3;1,3,2;, 3;0,1,2;;
  MeshNormals {
    3; 0;0;2;, 0;1;0;, 0;0;1;;
    3; 3;0,0,0;, 3;1,1,1;, 3;2,2,2;;
  }
  MeshTextureCoords { 4; 0;0;, 1;0;, 0;1;, 1;1;; }
  MeshVertexColors { 2; 0; 1;0;0;1;;, 3; 2;-1;0.5;1;;; }
}
)";
    Scene s = parseOk(file);
    EXPECT_EQ(s.fvf(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1));
    ASSERT_EQ(s.positions.size(), 6u);  // 1 and 2 copied, after the originals
    expectNear3(s.positions[4], 1, 0, 0);
    expectNear3(s.positions[5], 0, 1, 0);
    expectNear3(s.normals[0], 0, 0, 1);  // normalised on load
    expectNear3(s.normals[1], 0, 0, 1);
    expectNear3(s.normals[3], 0, 1, 0);
    expectNear3(s.normals[4], 0, 1, 0);
    expectNear3(s.normals[5], 0, 1, 0);
    EXPECT_EQ(s.indices, (std::vector<uint32_t>{0, 1, 2, 4, 3, 5, 0, 1, 2}));
    // Copies keep their position's texture coordinates and colour.
    EXPECT_EQ(s.texCoords[4].u, 1.0f);
    EXPECT_EQ(s.texCoords[5].v, 1.0f);
    EXPECT_EQ(s.colors[0], 0xFFFF0000u);
    EXPECT_EQ(s.colors[1], 0x00FFFFFFu);  // no entry
    EXPECT_EQ(s.colors[3], 0xFFFF0080u);  // clamped to 0..1
}

TEST(XFileReader, EveryCornerOfItsOwnSplitsEvenWithPositionsUnused)
{
    // One normal a triangle, named by its three corners; positions 3 and 4
    // are never used, so the copies outnumber the corners past the
    // positions (three against one). Triangle 2 repeats triangle 0's value.
    const std::string file = kHeader + R"(
Mesh {
  5; 0;0;0;, 1;0;0;, 0;1;0;, 7;7;7;, 8;8;8;;
  3; 3;0,1,2;, 3;0,1,2;, 3;0,1,2;;
  MeshNormals {
    3; 0;0;1;, 0;1;0;, 0;0;1;;
    3; 3;0,0,0;, 3;1,1,1;, 3;2,2,2;;
  }
}
)";
    Scene s = parseOk(file);
    ASSERT_EQ(s.positions.size(), 8u);
    EXPECT_EQ(s.indices, (std::vector<uint32_t>{0, 1, 2, 5, 6, 7, 0, 1, 2}));
    for (uint32_t v : {0u, 1u, 2u})
        expectNear3(s.normals[v], 0, 0, 1);
    for (uint32_t v : {5u, 6u, 7u}) {
        expectNear3(s.normals[v], 0, 1, 0);
        expectNear3(s.positions[v], s.positions[v - 5].x, s.positions[v - 5].y, s.positions[v - 5].z);
    }
    expectNear3(s.positions[4], 8, 8, 8);
}

std::string bitsOf(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return std::to_string(b);
}

// Vertex data as DWORDs: for each of the three vertices, `before` floats
// (the vertex number), its u and v, then `after` floats.
std::string vertexDwords(int before, int after, int extra = 0)
{
    const float uv[3][2] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.25f, 1.0f}};
    std::vector<std::string> words;
    for (int v = 0; v < 3; ++v) {
        for (int i = 0; i < before; ++i)
            words.push_back(bitsOf(float(v)));
        words.push_back(bitsOf(uv[v][0]));
        words.push_back(bitsOf(uv[v][1]));
        for (int i = 0; i < after; ++i)
            words.push_back(bitsOf(9.0f));
    }
    for (int i = 0; i < extra; ++i)
        words.push_back("0");
    std::string out = std::to_string(words.size()) + "; ";
    for (size_t i = 0; i < words.size(); ++i)
        out += words[i] + (i + 1 < words.size() ? "," : ";");
    return out;
}

TEST(XFileReader, TextureCoordinatesFromVertexData)
{
    const std::string mesh = kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n";
    const std::string texCoords = " MeshTextureCoords { 3; 0;0;, 0;0;, 0;0;; }\n";
    const struct {
        const char* label;
        std::string body;
        bool hasTex;
    } cases[] = {
        // DeclData elements: type, method, usage, usage index.
        {"decl: normal, then 2 floats", " DeclData { 2; 2;0;3;0;, 1;0;5;0;; " + vertexDwords(3, 0) + " }", true},
        {"decl: 3 floats, then a colour", " DeclData { 2; 2;0;5;0;, 4;0;10;0;; " + vertexDwords(0, 2) + " }", true},
        {"decl: two sets, the first kept", " DeclData { 2; 1;0;5;0;, 1;0;5;1;; " + vertexDwords(0, 2) + " }", true},
        // FVFData: the format's data less its position.
        {"fvf: normal and 2 floats", " FVFData { 272; " + vertexDwords(3, 0) + " }", true},
        {"fvf: position bit, colour, 3 floats", " FVFData { " + std::to_string(0x10142) + "; " + vertexDwords(1, 1) + " }",
         true},
        {"fvf: two sets", " FVFData { 512; " + vertexDwords(0, 2) + " }", true},
        // MeshTextureCoords wins, wherever it stands.
        {"decl before texture coordinates", " DeclData { 1; 1;0;5;0;; " + vertexDwords(0, 0) + " }\n" + texCoords,
         false},
        // What the mesh cannot hold is skipped, and the file still loads.
        {"decl: 4 floats", " DeclData { 1; 3;0;5;0;; " + vertexDwords(0, 2) + " }", false},
        {"decl: 1 float", " DeclData { 1; 0;0;5;0;; 3; 1,2,3; }", false},
        {"decl: set 1 only", " DeclData { 1; 1;0;5;1;; " + vertexDwords(0, 0) + " }", false},
        {"decl: unknown type", " DeclData { 2; 17;0;3;0;, 1;0;5;0;; " + vertexDwords(0, 0) + " }", false},
        {"decl: data not of the vertex count", " DeclData { 1; 1;0;5;0;; " + vertexDwords(0, 0, 1) + " }", false},
        {"fvf: 4 floats", " FVFData { " + std::to_string(0x20100) + "; " + vertexDwords(0, 2) + " }", false},
        {"fvf: blend weights", " FVFData { 262; " + vertexDwords(1, 0) + " }", false},
        {"fvf: data not of the vertex count", " FVFData { 256; " + vertexDwords(0, 0, 2) + " }", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Scene s = parseOk(mesh + c.body + "\n}");
        EXPECT_TRUE(s.normals.empty());
        if (!c.hasTex) {
            const bool fromFile = c.body.find("MeshTextureCoords") != std::string::npos;
            EXPECT_EQ(s.texCoords.empty(), !fromFile);
            for (const xfile::Float2& uv : s.texCoords)
                EXPECT_EQ(uv.u, 0.0f);
            continue;
        }
        ASSERT_EQ(s.texCoords.size(), 3u);
        EXPECT_EQ(s.fvf(), DWORD(D3DFVF_XYZ | D3DFVF_TEX1));
        EXPECT_EQ(s.texCoords[0].u, 0.25f);
        EXPECT_EQ(s.texCoords[0].v, 0.5f);
        EXPECT_EQ(s.texCoords[1].u, 0.75f);
        EXPECT_EQ(s.texCoords[2].v, 1.0f);
    }

    // The same in binary tokens, the DWORDs in one integer list.
    fixtures::Binary b;
    b.name("Mesh").open().ints({3}).floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).ints({1, 3, 0, 1, 2});
    b.name("DeclData").open().ints({1, 1, 0, 5, 0, 6});
    for (float f : {0.25f, 0.5f, 0.75f, 0.5f, 0.25f, 1.0f}) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        b.ints({bits});
    }
    b.close().close();
    Scene s = parseOk(b.bytes());
    ASSERT_EQ(s.texCoords.size(), 3u);
    EXPECT_EQ(s.texCoords[1].u, 0.75f);
    EXPECT_EQ(s.texCoords[2].v, 1.0f);
}

}  // namespace
