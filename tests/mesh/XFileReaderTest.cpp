// The .x reader on bytes in memory, no device: the three encodings, the
// merge under frames, materials, vertex splitting and malformed input.
#include "XFixtures.h"
#include "file_read.h"
#include "xfile_reader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using xfile::Scene;

// Checks with EXPECT rather than ASSERT because gtest's ASSERT macros return with no value and
// cannot be used in a function that returns a Scene. A failed parse therefore lets the test run on
// with whatever the scene holds, which is why callers ASSERT the sizes before they index into it.
Scene parseOk(const std::string& file)
{
    Scene scene;
    std::string message;
    EXPECT_TRUE(xfile::parse(file.data(), file.size(), "t.x", scene, message)) << message;
    return scene;
}

// The counterpart of parseOk for input that must be refused. It hands back the message so that
// callers can compare the whole text or look for a part of it. The name "t.x" passed here is the
// prefix those expected messages begin with.
std::string parseError(const std::string& file)
{
    Scene scene;
    std::string message;
    EXPECT_FALSE(xfile::parse(file.data(), file.size(), "t.x", scene, message));
    return message;
}

// The tolerance is absolute, 1e-5 per component, because frame transforms and normalising round
// the result. Tests that need identical floats compare bits instead.
void expectNear3(const xfile::Float3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

const std::string kHeader = "xof 0303txt 0032\n";

// A quad 0,1,3,2 and a triangle; the quad has material 1, the triangle 0.
const std::string kQuadAndTriangle = kHeader + R"(
Mesh quad {
  5;
  0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;1.0;0.0;, 2.0;0.0;0.0;;
  2;
  4;0,1,3,2;,
  3;1,4,3;;
  MeshMaterialList {
    2; 2; 1, 0;;
    Material { 1.0;0.0;0.0;1.0;; 8.0; 0.1;0.2;0.3;; 0.4;0.5;0.6;; TextureFilename { "red.png"; } }
    Material { 0.0;1.0;0.0;0.5;; 2.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }
  }
}
)";

// Faces become fans around their first corner: the quad 0,1,3,2 gives (0,1,3) and (0,3,2), two
// triangles, which with the lone triangle makes three. The sort then moves the triangle to the
// front although the file lists it second.
TEST(XFileReader, TextQuadIsAFanAndTrianglesAreSortedByMaterial)
{
    Scene s = parseOk(kQuadAndTriangle);
    ASSERT_EQ(s.positions.size(), 5u);
    ASSERT_EQ(s.triangleCount(), 3u);
    // The mesh carries no normals, colours or texture coordinates, so the vertex format is
    // position alone.
    EXPECT_EQ(s.fvf(), DWORD(D3DFVF_XYZ));
    // Triangle (material 0) first, then the quad's fan (0,1,3), (0,3,2).
    EXPECT_EQ(s.indices, (std::vector<uint32_t>{1, 4, 3, 0, 1, 3, 0, 3, 2}));
    // One entry for each three indices, in the same sorted order: material 0 for the triangle,
    // then material 1 twice for the quad's two halves.
    EXPECT_EQ(s.attributes, (std::vector<DWORD>{0, 1, 1}));
    ASSERT_EQ(s.materials.size(), 2u);
    const D3DMATERIAL8& m = s.materials[0].material;
    EXPECT_EQ(m.Diffuse.r, 1.0f);
    EXPECT_EQ(m.Diffuse.a, 1.0f);
    EXPECT_EQ(m.Power, 8.0f);
    EXPECT_FLOAT_EQ(m.Specular.b, 0.3f);
    // The file gives three numbers for specular and emissive, so their alpha has no source in the
    // text and must come out as 1. Ambient has no numbers at all and must be black, also with
    // alpha 1.
    EXPECT_EQ(m.Specular.a, 1.0f);
    EXPECT_FLOAT_EQ(m.Emissive.g, 0.5f);
    EXPECT_EQ(m.Emissive.a, 1.0f);
    EXPECT_EQ(m.Ambient.r, 0.0f);
    EXPECT_EQ(m.Ambient.a, 1.0f);
    EXPECT_TRUE(s.materials[0].hasTexture);
    EXPECT_EQ(s.materials[0].texture, "red.png");
    EXPECT_FALSE(s.materials[1].hasTexture);
    EXPECT_EQ(s.materials[1].material.Diffuse.a, 0.5f);
}

// A strictly written triangle is the reference, and each variant must give the same positions and
// indices. A new leniency can be covered by adding a string that describes this same triangle.
TEST(XFileReader, LenientTextReadsTheSame)
{
    const Scene base = parseOk(kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }");
    const std::string variants[] = {
        // Declared templates, comments of both kinds, a name with dots and dashes.
        "template Vector {\n <3D82AB5E-62DA-11cf-AB39-0020AF71E433>\n FLOAT x;\n FLOAT y;\n FLOAT z;\n}\n"
        "template Mesh { <3D82AB44-62DA-11CF-AB39-0020AF71E433> DWORD nVertices; array Vector "
        "vertices[nVertices]; [...] }\n"
        "# a comment\n// another { with a brace\nMesh ship.body-01 { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }",
        // Missing separators, and doubled ones.
        "Mesh { 3 0 0 0 1 0 0 0 1 0 1 3 0 1 2 }",
        "Mesh { 3;; 0;;0;;0;;,, 1;0;0;,, 0;1;0;;;; 1;; 3;;0,,1,,2;;;; ;; }",
        // Keywords in another case, a GUID after the brace, a CRLF file.
        "mesh {\r\n <3D82AB44-62DA-11CF-AB39-0020AF71E433>\r\n 3; 0.0e0;0;0;, 1E0;0;0;, 0;1.;0;;\r\n 1; 3;0,1,2;;\r\n}",
        // Objects it does not use, skipped whole.
        "Header { 1; 0; 1; }\nAnimationSet walk { Animation { { Frame1 } AnimationKey { 0; 1; 0; 4; 1.0,0,0,0;;; } } }\n"
        "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
        "  XSkinMeshHeader { 1; 1; 1; }\n  SkinWeights { \"bone\"; 1; 0; 1.0; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n"
        "  DeclData { 1; 2;0;3;0;; 3; 1,2,3; }\n  EffectInstance { \"fx.fx\"; EffectParamString { \"p\"; \"}\"; } }\n"
        "  SomethingNew { 1; { nested { deeper; } } \"str { }\"; }\n}",
        // A NaN as a C runtime prints it reads as 0.
        "Mesh { 3; 0;0;-1.#IND00;, 1;0;0;, 0;1;1.#QNAN0;; 1; 3;0,1,2;; }",
    };
    // The variant text itself is the trace label, since these cases have no names.
    for (const std::string& v : variants) {
        SCOPED_TRACE(v);
        Scene s = parseOk(kHeader + v);
        ASSERT_EQ(s.positions.size(), base.positions.size());
        // The ASSERT on the size just before keeps this loop within both vectors.
        for (size_t i = 0; i < s.positions.size(); ++i)
            expectNear3(s.positions[i], base.positions[i].x, base.positions[i].y, base.positions[i].z);
        EXPECT_EQ(s.indices, base.indices);
        // No variant has a material list, so one default material is expected. More than one would
        // mean that something in a skipped object had been taken for a material.
        EXPECT_EQ(s.materials.size(), 1u);
    }
}

TEST(XFileReader, NumbersReadTheSameFarFromAndNearTheEnd)
{
    // Numbers with much of the file after them take a quicker path than the
    // last few; the first vertex's z reads the same bits as the last one's.
    const char* spellings[] = {
        "0.707107", "-0.980581", "0.000000", "-0.000000", "1", "-7", "1.", ".5", "-.5", "+3.25", "12345678.9",
        "0.12345678", "0.123456789012", "98765.4321", "123456789012345678", "1234567890123456789012",
        "0.000000000000000000001234", "3.1415926535897932384626", "1e3", "1.5E-2", "-2.5e+1", "1.#QNAN0",
        "-1.#IND00", "3.4e39", "00000000000000000000012.5", "0.100000001490116119384765625",
    };
    for (const char* v : spellings) {
        SCOPED_TRACE(v);
        const std::string n = v;
        // The first vertex uses the spelling for x, y and z, and the last vertex uses it again for
        // z. The comment line of 80 dashes lies between them, so the first vertex has at least
        // that much text after it while the last z has just a face list of some twenty characters.
        Scene s = parseOk(kHeader + "Mesh { 3; " + n + ";" + n + ";" + n + ";,\n# " + std::string(80, '-') +
                          "\n1;0;0;, 0;1;" + n + ";;\n 1; 3;0,1,2;; }");
        // Copying the bits out compares more strictly than == on floats: 0.0 and -0.0 are equal as
        // floats but differ in the sign bit, and "-0.000000" is among the spellings.
        uint32_t quick, general;
        std::memcpy(&quick, &s.positions[0].z, 4);
        std::memcpy(&general, &s.positions[2].z, 4);
        EXPECT_EQ(quick, general) << s.positions[0].z << " " << s.positions[2].z;
        // Catches a reading that depends on where in the vertex the number stands, since x and z
        // have the same text.
        EXPECT_EQ(s.positions[0].x, s.positions[0].z);
        // strtod is an independent reference for ordinary spellings. It cannot judge the '#' ones:
        // it stops at that character and takes "1.#QNAN0" for 1.
        const double expected = std::strtod(v, nullptr);
        // Two groups fall to the other branch and must read as 0: the '#' spellings, and "3.4e39",
        // which is finite as a double but above the largest float of about 3.4e38.
        if (std::isfinite(float(expected)) && std::strchr(v, '#') == nullptr)
            EXPECT_FLOAT_EQ(s.positions[0].z, float(expected));
        else
            EXPECT_EQ(s.positions[0].z, 0.0f);
    }
}

// Leading zeros must change neither the value nor the path's answer, and the digit counts run from
// one to eighteen. The last part uses 4294967296, which is 2^32: cut to 32 bits it would become 0,
// a valid index, so the overflow has to be reported rather than wrapped.
TEST(XFileReader, IntegersReadTheSameFarFromAndNearTheEnd)
{
    // The first face's last index takes the quicker path, the second's the general one.
    for (const char* v : {"2", "02", "0000002", "00000002", "000000000000000002", "2 "}) {
        SCOPED_TRACE(v);
        const std::string n = v;
        Scene s = parseOk(kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 2; 3;0,1," + n + ";,\n# " +
                          std::string(80, '-') + "\n3;0,1," + n + ";; }");
        // Both faces name the same corners, so a difference between the two paths shows up as
        // different halves of this list.
        EXPECT_EQ(s.indices, (std::vector<uint32_t>{0, 1, 2, 0, 1, 2}));
    }
    // Out of range either way.
    for (const std::string& far : {std::string(";,\n# ") + std::string(80, '-') + "\n", std::string(";,")})
        EXPECT_NE(parseError(kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 2; 3;0,1,4294967296" + far + "3;0,1,2;; }")
                      .find("integer out of range"),
                  std::string::npos);
}

// Each kind of list appears twice with different values, so the expected numbers show which one
// was kept: 0.5 against 0 for u, the z axis against x and y for normals, red on vertex 0 against
// green on vertex 1 for colours.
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
    // One normal in the file serves three corners. In the scene normals run parallel to positions,
    // so it is repeated three times, and as the corners agree no vertex is split.
    ASSERT_EQ(s.normals.size(), 3u);
    expectNear3(s.normals[1], 0, 0, 1);
    ASSERT_EQ(s.colors.size(), 3u);
    // Colours are packed as alpha, red, green, blue from the top byte down, so 1;0;0;1 is
    // 0xFFFF0000.
    EXPECT_EQ(s.colors[0], 0xFFFF0000u);
    // Vertex 1 has no entry in the first colour list and gets white with alpha 0. Had the second
    // list been merged in, its entry for vertex 1 would make this 0xFF00FF00.
    EXPECT_EQ(s.colors[1], 0x00FFFFFFu);
}

// The default material is not an empty one read from a file: its diffuse and specular are half
// grey, and the alphas are 0, where a material from the file gets alpha 1 for specular, emissive
// and ambient.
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
    // Without a material list the triangle still needs an attribute, and 0 is the index of that
    // single default material.
    EXPECT_EQ(s.attributes, std::vector<DWORD>{0});
}

TEST(XFileReader, MaterialsByReferenceAndShortFaceIndexLists)
{
    // The list refers to its materials in three ways: by name, by the GUID written inside Blue,
    // and by a name with no spaces within the braces. It also gives two face indexes for three
    // faces.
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
    // Blue is named twice and fills two slots. Merging equal materials would shift the later ones
    // and break the face indexes, which count list positions.
    ASSERT_EQ(s.materials.size(), 3u);
    EXPECT_EQ(s.materials[0].material.Diffuse.b, 1.0f);
    EXPECT_EQ(s.materials[1].material.Diffuse.b, 1.0f);
    EXPECT_EQ(s.materials[2].material.Diffuse.r, 1.0f);
    EXPECT_EQ(s.materials[2].texture, "red.png");
    // Face 0 has material 2; faces 1 and 2 repeat the last index, 0.
    EXPECT_EQ(s.attributes, (std::vector<DWORD>{0, 0, 2}));
    // Faces 1 and 2 share material 0 and keep their file order, (1,3,2) then (0,2,3); face 0 with
    // material 2 moves to the end. The sort has to be stable for this to hold.
    EXPECT_EQ(s.indices, (std::vector<uint32_t>{1, 3, 2, 0, 2, 3, 0, 1, 2}));
}

TEST(XFileReader, FaceIndexesMayUseMaterialsPastTheDeclaredCount)
{
    // Two triangles; the list holds three materials (red, green, blue).
    const std::string materials = "Material { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; } Material { 0;1;0;1;; 0; 0;0;0;; 0;0;0;; }"
                                  " Material { 0;0;1;1;; 0; 0;0;0;; 0;0;0;; }";
    // The number kept is the larger of the declared count and the highest index used plus one. For
    // "0; 2; 2, 1" that is max(0, 3) = 3, though material 0 has no face; for "2; 2; 0, 0" it is
    // max(2, 1) = 2, so the third material is dropped.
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
        // Attributes are in sorted order, not face order: the indexes 2, 1 of the last case come
        // out as 1, 2.
        EXPECT_EQ(s.attributes, c.attributes);
        ASSERT_EQ(s.materials.size(), c.red.size());
        // Red and green are enough to tell the three apart, since blue is the one with 0 in both.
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
    // The top-level mesh comes first in the file, so its vertices are 0 to 2 and the mesh inside
    // the frames starts at 3.
    expectNear3(s.positions[1], 1, 0, 0);
    // (1,0,0) scaled to (2,0,0), rotated to (0,2,0), moved to (10,2,0).
    expectNear3(s.positions[3], 10, 2, 0);
    // (0,1,0) becomes (0,2,0) by the scale, (-2,0,0) by the rotation, and (8,0,0) by the move.
    // Applying the outer frame before the inner one would scale the translation too and give an x
    // of 18. Deeper and Deepest have no matrix and must change nothing.
    expectNear3(s.positions[4], 8, 0, 0);
    expectNear3(s.positions[5], 10, 0, 2);
    // Normals: no translation, renormalised; the first mesh had none.
    ASSERT_EQ(s.normals.size(), 6u);
    // Once one mesh has normals the merged array must cover each vertex, or it would no longer run
    // parallel to positions. Vertices from the mesh without normals are filled with zeros.
    expectNear3(s.normals[0], 0, 0, 0);
    // (1,0,0) is scaled to length 2 and turned to (0,2,0), so the unit length here shows that it
    // was normalised again after the transform.
    expectNear3(s.normals[3], 0, 1, 0);
    // The inner mesh's own indices 0,1,2 are raised by the three vertices already in the scene.
    EXPECT_EQ(s.indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(s.materials.size(), 2u);
    // Its material index is raised in the same way: 0 in its own list becomes 1 after the top
    // mesh's single material.
    EXPECT_EQ(s.attributes, (std::vector<DWORD>{0, 1}));
    EXPECT_EQ(s.materials[1].material.Diffuse.b, 1.0f);
}

// Moving a normal like a direction fails under unequal scales. With y scaled by 4 the edge
// (-1,1,0) becomes (-1,4,0), and the normal (1,1,0) treated the same way becomes (1,4,0), whose
// dot product with it is 15. The inverse transpose gives a multiple of (4,1,0), and the product is
// 0.
TEST(XFileReader, NormalsUnderAFrameStayPerpendicularToTheirFace)
{
    // A triangle in the plane x + y = 1, its normal given with it; each frame
    // matrix (row-vector convention) moves the triangle, and the normal must
    // stay perpendicular to the moved triangle and of unit length.
    const struct {
        const char* label;
        // The upper 3 by 3 part of the frame matrix, row by row: element (r, c) is m[r * 3 + c].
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
        // Each row gets a 0 as its fourth column, and the last row, added where the file is put
        // together, holds the translation 5,6,7. std::to_string writes six decimals, which is
        // exact for the whole numbers used here.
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
            // The expected corner is worked out here without the reader: the point times the
            // matrix with the vector on the left, so x uses elements 0, 3 and 6, and then the
            // translation is added.
            p[i] = {c[0] * a[0] + c[1] * a[3] + c[2] * a[6] + 5, c[0] * a[1] + c[1] * a[4] + c[2] * a[7] + 6,
                    c[0] * a[2] + c[1] * a[5] + c[2] * a[8] + 7};
            expectNear3(s.positions[i], p[i].x, p[i].y, p[i].z);
        }
        const xfile::Float3 n = s.normals[0];
        // The squared length is compared, which is 1 exactly when the length is.
        EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f);
        // Two edges from corner 0 span the triangle's plane, so a normal perpendicular to both is
        // perpendicular to the face.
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
        // The header ends its line and each frame ends its own, so the frame numbered i from 0
        // stands on line i + 2. The first frame past the limit has i equal to kMaxFrameDepth,
        // which gives the line in the expected message.
        std::string file = kHeader;
        for (int i = 0; i < depth; ++i)
            file += "Frame{FrameTransformMatrix{1,0,0,0,0,1,0,0,0,0,1,0,1,0,0,1;;}\n";
        return file + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n" + std::string(size_t(depth), '}');
    };
    Scene s = parseOk(nested(xfile::kMaxFrameDepth));
    ASSERT_EQ(s.positions.size(), 3u);
    // The moves add up to one unit per level, and whole numbers of this size are exact as floats,
    // so no error builds up along the chain.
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
    // Normals 0 and 2 are written as (0,0,2) and (0,0,1) but are equal once normalised, so corners
    // are matched by the normal's value and not by its index in the list.
    Scene s = parseOk(file);
    // The scene holds all four kinds of vertex data, and each optional one adds its flag to the
    // format.
    EXPECT_EQ(s.fvf(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1));
    ASSERT_EQ(s.positions.size(), 6u);  // 1 and 2 copied, after the originals
    expectNear3(s.positions[4], 1, 0, 0);
    expectNear3(s.positions[5], 0, 1, 0);
    expectNear3(s.normals[0], 0, 0, 1);  // normalised on load
    expectNear3(s.normals[1], 0, 0, 1);
    expectNear3(s.normals[3], 0, 1, 0);
    expectNear3(s.normals[4], 0, 1, 0);
    expectNear3(s.normals[5], 0, 1, 0);
    // Face 0 claims vertices 0, 1 and 2 for the z normal. Face 1 needs the y normal: vertex 3 is
    // still free and takes it, while 1 and 2 are taken and get the copies 4 and 5. Face 2 has the
    // z normal again and reuses the originals.
    EXPECT_EQ(s.indices, (std::vector<uint32_t>{0, 1, 2, 4, 3, 5, 0, 1, 2}));
    // Copies keep their position's texture coordinates and colour.
    EXPECT_EQ(s.texCoords[4].u, 1.0f);
    EXPECT_EQ(s.texCoords[5].v, 1.0f);
    EXPECT_EQ(s.colors[0], 0xFFFF0000u);
    EXPECT_EQ(s.colors[1], 0x00FFFFFFu);  // no entry
    // The entry is 2;-1;0.5;1: red is cut to 1 and green raised to 0, then 0.5 * 255 = 127.5
    // rounds up to 128, which is 0x80.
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
    // Five positions from the file and three copies. The unused positions 3 and 4 stay where they
    // are, so the copies begin at 5.
    ASSERT_EQ(s.positions.size(), 8u);
    // Triangle 1 has a different normal at corners 0, 1 and 2 and takes the copies 5, 6 and 7.
    // Triangle 2 must find the originals again instead of making three more.
    EXPECT_EQ(s.indices, (std::vector<uint32_t>{0, 1, 2, 5, 6, 7, 0, 1, 2}));
    for (uint32_t v : {0u, 1u, 2u})
        expectNear3(s.normals[v], 0, 0, 1);
    // The copies were made in corner order, so copy v comes from position v - 5.
    for (uint32_t v : {5u, 6u, 7u}) {
        expectNear3(s.normals[v], 0, 1, 0);
        expectNear3(s.positions[v], s.positions[v - 5].x, s.positions[v - 5].y, s.positions[v - 5].z);
    }
    expectNear3(s.positions[4], 8, 8, 8);
}

// Writes a float as the decimal DWORD that has the same bits, the form in which text files hold
// vertex data: 1.0f becomes "1065353216".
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
    // Exact binary fractions, so the tests can compare the values read back with == and need no
    // tolerance.
    const float uv[3][2] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.25f, 1.0f}};
    std::vector<std::string> words;
    for (int v = 0; v < 3; ++v) {
        // The filler differs from the real u and v: 0, 1 or 2 in front and 9 behind. Coordinates
        // taken from a wrong offset or with a wrong stride thus show up as wrong values.
        for (int i = 0; i < before; ++i)
            words.push_back(bitsOf(float(v)));
        words.push_back(bitsOf(uv[v][0]));
        words.push_back(bitsOf(uv[v][1]));
        for (int i = 0; i < after; ++i)
            words.push_back(bitsOf(9.0f));
    }
    // Extra words make the total no multiple of the three vertices: vertexDwords(0, 0, 1) has 3 *
    // 2 + 1 = 7.
    for (int i = 0; i < extra; ++i)
        words.push_back("0");
    // The count goes first, then the words with commas between them and a semicolon after the
    // last.
    std::string out = std::to_string(words.size()) + "; ";
    for (size_t i = 0; i < words.size(); ++i)
        out += words[i] + (i + 1 < words.size() ? "," : ";");
    return out;
}

TEST(XFileReader, TextureCoordinatesFromVertexData)
{
    const std::string mesh = kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n";
    const std::string texCoords = " MeshTextureCoords { 3; 0;0;, 0;0;, 0;0;; }\n";
    // The filler counts must match the declared layout for the coordinates to be found. The case
    // with the position bit, a colour and 3 floats has one word of colour, u, v and a third
    // component: vertexDwords(1, 1), 4 words for each vertex and 12 in total, with no words for
    // the position although its bit is set.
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
        // Several layouts include a normal, which must be stepped over to reach the coordinates
        // and not loaded as the mesh's normals.
        EXPECT_TRUE(s.normals.empty());
        if (!c.hasTex) {
            // Two situations share hasTex == false: the mesh ends up with no coordinates, or it
            // has those of MeshTextureCoords. The latter are written as zeros, so a nonzero u
            // would have come from the vertex data.
            const bool fromFile = c.body.find("MeshTextureCoords") != std::string::npos;
            EXPECT_EQ(s.texCoords.empty(), !fromFile);
            for (const xfile::Float2& uv : s.texCoords)
                EXPECT_EQ(uv.u, 0.0f);
            continue;
        }
        ASSERT_EQ(s.texCoords.size(), 3u);
        // The format confirms that texture coordinates are the one thing added, with no normal or
        // colour flag from the skipped elements.
        EXPECT_EQ(s.fvf(), DWORD(D3DFVF_XYZ | D3DFVF_TEX1));
        EXPECT_EQ(s.texCoords[0].u, 0.25f);
        EXPECT_EQ(s.texCoords[0].v, 0.5f);
        EXPECT_EQ(s.texCoords[1].u, 0.75f);
        EXPECT_EQ(s.texCoords[2].v, 1.0f);
    }

    // The same in binary tokens, the DWORDs in one integer list.
    fixtures::Binary b;
    b.name("Mesh").open().ints({3}).floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).ints({1, 3, 0, 1, 2});
    // One element in the order type, method, usage, usage index (1, 0, 5, 0), followed by the word
    // count 6: two floats for each of three vertices.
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

// The two-triangle mesh of TextQuadIsAFan..., in binary tokens.
std::string binaryQuad(bool doubles)
{
    fixtures::Binary b(doubles);
    // This object stands before the mesh, so the reader has to get past it first. Its size matters
    // to MalformedInputFailsWithThePosition: the file's first 60 bytes end one byte into the
    // two-byte token at 59, and the float list checked there starts at 95. Changing what is
    // written up to the first floats means updating those offsets.
    b.token(31).name("Vector").open().raw(std::string("\x05\x00", 2) + std::string(16, '\x11')).token(40).name("x").token(20).close();
    b.name("Mesh").name("quad").open();
    // The 15 coordinates are split 8 and 7, so the third vertex takes x and y from one list and z
    // from the next. The last y, 0.1234567890123, has more digits than a float keeps and differs
    // from the text quad.
    b.ints({5}).floats({0, 0, 0, 1, 0, 0, 0, 1}).floats({0, 1, 1, 0, 2, 0.1234567890123, 0});
    // The first list runs from the face count 2 through the whole quad, and the triangle is in a
    // list of its own. List ends therefore need not match the ends of faces.
    b.ints({2, 4, 0, 1, 3, 2}).ints({3, 1, 4, 3});
    b.name("MeshMaterialList").open().ints({2, 2, 1, 0});
    // Eleven floats in a row: four of diffuse, one power, three specular and three emissive.
    b.name("Material").open().floats({1, 0, 0, 1, 8, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6});
    // The string carries a terminating zero byte inside its length, yet the texture name must
    // compare equal to "red.png", so that byte has to be dropped.
    b.name("TextureFilename").open().string(std::string("red.png") + '\0').close().close();
    b.name("Material").name("Green").open().floats({0, 1, 0, 0.5, 2, 0, 0, 0, 0, 0, 0}).close();
    b.close();
    b.close();
    return b.bytes();
}

TEST(XFileReader, BinaryWithSplitListsAndSixtyFourBitFloats)
{
    for (bool doubles : {false, true}) {
        SCOPED_TRACE(doubles);
        Scene s = parseOk(binaryQuad(doubles));
        ASSERT_EQ(s.positions.size(), 5u);
        // With 64-bit floats the value is narrowed on reading. Both widths must give the float
        // nearest to the literal, within gtest's few units in the last place.
        EXPECT_FLOAT_EQ(s.positions[4].y, 0.1234567890123f);
        EXPECT_EQ(s.indices, (std::vector<uint32_t>{1, 4, 3, 0, 1, 3, 0, 3, 2}));
        EXPECT_EQ(s.attributes, (std::vector<DWORD>{0, 1, 1}));
        ASSERT_EQ(s.materials.size(), 2u);
        EXPECT_EQ(s.materials[0].texture, "red.png");
        EXPECT_FLOAT_EQ(s.materials[0].material.Emissive.b, 0.6f);
        EXPECT_EQ(s.materials[1].material.Diffuse.a, 0.5f);
    }
}

TEST(XFileReader, CompressedTextAndBinaryReadAsUncompressed)
{
    // Small blocks, so back-references across block boundaries occur.
    std::string text = kHeader + "Mesh {\n 8;\n";
    for (int i = 0; i < 8; ++i)
        text += " 1.000000;2.000000;" + std::to_string(i) + ".000000;,\n";
    text += " 2; 4;0,1,2,3;, 4;4,5,6,7;;\n}\n";
    for (const std::string& plain : {text, binaryQuad(false)}) {
        const Scene expected = parseOk(plain);
        const std::string packed = fixtures::compress(plain, 48);
        // A sanity check on the fixture: 38 bytes are the header, the declared size and the fixed
        // six bytes of three blocks (two sizes and "CK"), so a longer file holds compressed data
        // as well.
        ASSERT_GT(packed.size(), 16u + 4 + 3 * 6);
        Scene s = parseOk(packed);
        EXPECT_EQ(s.positions.size(), expected.positions.size());
        EXPECT_EQ(s.indices, expected.indices);
        EXPECT_EQ(s.materials.size(), expected.materials.size());
    }
}

TEST(XFileReader, CompressedBodiesAgreeWithTheirBlocksAndStayUnderTheLimit)
{
    const std::string good = kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }";
    auto setDeclared = [](std::string file, uint32_t size) {
        // The declared inflated size is the four bytes right after the 16-byte header. Writing the
        // integer's own bytes gives the little-endian order of the format on a little-endian
        // machine.
        file.replace(16, 4, reinterpret_cast<const char*>(&size), 4);
        return file;
    };
    const std::string packed = fixtures::compress(good, 16);
    // This total includes the 16 header bytes, while the blocks themselves give 16 fewer. That is
    // why one expected message below names inflated - 16.
    const uint32_t inflated = uint32_t(good.size());

    // Block 2 claims 10 bytes more than its data gives; the declared total agrees.
    std::string shortBlock = setDeclared(packed, inflated + 10);
    // Finds where block 2 starts: 20 bytes of header and declared size, 4 bytes for block 1's two
    // sizes, then block 1's compressed length from bytes 22 and 23, low byte first. The uint8_t
    // casts keep bytes of 0x80 and above from turning negative.
    const size_t second = 20 + 4 + uint8_t(packed[22]) + (uint8_t(packed[23]) << 8);
    // The low byte of the block's inflated size goes from 16 to 26. The total was raised by the
    // same 10, so it is the block that disagrees and not the sum.
    shortBlock[second] = char(uint8_t(shortBlock[second]) + 10);

    // 8193 headers of 32 KB blocks: past 256 MB before any is inflated.
    std::string huge = "xof 0303tzip0032";
    const uint32_t limit = uint32_t(xfile::kMaxInflatedBytes);
    // Declares exactly the limit, which is allowed, so the refusal has to come from adding up the
    // blocks.
    huge.append(reinterpret_cast<const char*>(&limit), 4);
    // Each block is 7 bytes long and claims 0x8000 = 32768. After 8192 of them the sum is exactly
    // 268435456, so the last one goes over, at byte 20 + 8192 * 7. The explicit length 4 is needed
    // because the string begins with a zero byte.
    for (int i = 0; i < 8193; ++i)
        huge += std::string("\x00\x80\x03\x00", 4) + "CK" + std::string(1, '\x03');

    const struct {
        const char* label;
        std::string file, message;
    } cases[] = {
        {"declares 4 GB", setDeclared(packed, 0xFFFFFFFFu),
         "t.x: byte 16: declares 4294967295 inflated bytes, more than the limit of 268435456 bytes (256 MB)"},
        {"declares more than its blocks", setDeclared(packed, inflated + 1),
         "t.x: byte 16: declared size " + std::to_string(inflated + 1) + " disagrees with the " +
             std::to_string(inflated - 16) + " bytes its blocks give"},
        {"blocks past the limit", huge,
         "t.x: byte " + std::to_string(20 + 8192 * 7) + ": the compressed blocks inflate past the limit of 268435456 bytes (256 MB)"},
        {"block inflates short", shortBlock,
         "t.x: byte " + std::to_string(second) + ": compressed block 2 inflates to 16 bytes of the 26 it declares"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The whole message is compared here, offsets and byte counts included, so a change of
        // wording must be made in this table too.
        EXPECT_EQ(parseError(c.file), c.message);
    }
    // Either way of counting the header in the declared size reads.
    EXPECT_EQ(parseOk(setDeclared(packed, inflated - 16)).positions.size(), 3u);
}

struct Malformed {
    const char* label;
    std::string file;
    // Matched as a substring. An entry that starts with "t.x:" and a line or byte also pins the
    // place, while the shorter ones check the reason alone.
    const char* message;  // expected part of the message
};

TEST(XFileReader, MalformedInputFailsWithThePosition)
{
    const std::string good = kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }";
    std::string deep = kHeader;
    for (int i = 0; i < 4000; ++i)
        deep += "Frame {";
    const std::string bin = binaryQuad(false);
    // A fresh file's bytes after its header are joined to this header, then a list that claims
    // 0x0FFFFFFF = 268435455 numbers and has none. The name takes 10 bytes, the brace 2 and the
    // list's token and count 6, so the numbers would begin at byte 34.
    std::string badList = bin.substr(0, 16) + fixtures::Binary().name("Mesh").open().bytes().substr(16);
    badList += std::string("\x06\x00\xff\xff\xff\x0f", 6);
    std::string packed = fixtures::compress(good, 16);
    // This byte lies beyond the header, the declared size and block 1's two sizes. The expected
    // text stops at "byte ", leaving open where the damage is noticed.
    packed[30] = char(packed[30] ^ 0x55);
    // Counts past the model limits in files that could hold them: the
    // padding is room the counts are checked against, never read.
    const std::string roomForPositions(3 * 4194305 + 16, ' '), roomForCorners(4194307 + 16, ' ');
    // Both limit cases go over by one. A face with 4194307 corners makes a fan of two fewer,
    // 4194305 triangles, against the limit of 4194304.
    const Malformed cases[] = {
        {"vertex limit", kHeader + "Mesh {\n 4194305; " + roomForPositions, "t.x:3: the model has more than the limit of 4194304 vertices"},
        {"triangle limit", kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;;\n 1; 4194307; " + roomForCorners,
         "t.x:3: the model has more than the limit of 4194304 triangles"},
        {"empty", "", "t.x: empty file"},
        {"not .x", "hello world, not a model", "t.x: byte 0: not a .x file"},
        {"short header", "xof 0303", "t.x: byte 8: truncated header"},
        {"unknown format", "xof 0303abc 0032", "byte 8: unknown format"},
        {"truncated vertices", kHeader + "Mesh {\n 3;\n 0;0;0;,\n 1;0;", "t.x:5: unexpected end of file"},
        {"truncated before brace", kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;", "t.x:2: unexpected end"},
        {"huge vertex count", kHeader + "Mesh {\n 4000000000; 0;0;0;;", "t.x:3: vertex count 4000000000 is more"},
        {"huge face count", kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;;\n 99999; 3;0,1,2;; }", "t.x:3: face count"},
        {"vertex index", kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;;\n\n 1; 3;0,1,7;; }", "t.x:4: vertex index 7 out of range"},
        {"two corners", kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 2;0,1;; }", "face 0 has 2 corners"},
        {"normal index", kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n MeshNormals { 1; 0;0;1;; 1; 3;0,0,5;; } }",
         "t.x:3: normal index 5 out of range"},
        {"normal faces", kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshNormals { 1; 0;0;1;; 2; 3;0,0,0;, 3;0,0,0;; } }",
         "normal face count 2 differs"},
        {"texture coords", kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshTextureCoords { 2; 0;0;, 1;1;; } }",
         "texture coordinate count 2 differs"},
        {"material index", kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n MeshMaterialList { 1; 1; 3;;\n"
                                     "  Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }",
         "t.x:3: material index 3 out of range: the list declares 1 materials and holds 1"},
        {"material index past those held", kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
                                                     " MeshMaterialList { 0; 1; 1;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }",
         "t.x:3: material index 1 out of range: the list declares 0 materials and holds 1"},
        {"materials missing", kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n MeshMaterialList { 3; 1; 0;;\n"
                                    "  Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }",
         "t.x:4: material list declares 3 materials but has 1"},
        {"unknown reference", kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n MeshMaterialList { 1; 1; 0;; { Nowhere } } }",
         "t.x:3: unknown material 'Nowhere'"},
        {"unterminated string", kHeader + "Material M { 1;1;1;1;; 0; 0;0;0;; 0;0;0;;\n TextureFilename { \"abc; } }", "t.x:3: unterminated string"},
        {"deep and unclosed", deep, "t.x:2: unexpected end of file, expected '}'"},
        {"no mesh", kHeader + "Header { 1; 0; 1; }", "no mesh in the file"},
        {"no faces", kHeader + "Mesh { 0;; 0;; }", "the mesh has no faces"},
        {"stray brace", kHeader + "}", "t.x:2: unmatched '}'"},
        {"stray number", kHeader + "\n\n42", "t.x:4: expected an object"},
        {"binary truncated", bin.substr(0, 60), "t.x: byte 59: truncated token"},
        {"binary truncated list", bin.substr(0, 110), "t.x: byte 95: vertex count 5 is more than the file holds"},
        {"binary list too long", badList, "t.x: byte 34: list of 268435455 numbers is longer than the file"},
        {"binary bad token", bin.substr(0, 16) + std::string("\x63\x00", 2), "t.x: byte 16: expected an object"},
        {"spaced object name", kHeader + "\nMaterial Red Metal { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }",
         "t.x:3: name 'Red Metal' has a space; a name is one word"},
        {"spaced reference", kHeader + "Material Red { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }\n"
                                       "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n MeshMaterialList { 1; 1; 0;; { Red  Metal 2 } } }",
         "t.x:4: name 'Red Metal 2' has a space; a name is one word"},
        {"compressed corrupt", packed, "t.x: byte "},
        {"compressed truncated", fixtures::compress(good, 16).substr(0, 40), "compressed block runs past"},
    };
    for (const Malformed& c : cases) {
        SCOPED_TRACE(c.label);
        // The streamed message is evaluated only when the check fails, so parsing the file a
        // second time costs nothing in a passing run.
        EXPECT_NE(parseError(c.file).find(c.message), std::string::npos) << parseError(c.file);
    }
}

TEST(XFileReader, EveryTruncationOfAGoodFileFailsCleanly)
{
    const std::string text = kQuadAndTriangle;
    const std::string bin = binaryQuad(true);
    const std::string packed = fixtures::compress(text, 40);
    for (const std::string* file : {&text, &bin, &packed}) {
        // The text ends with a newline after its last brace, and cutting just that newline leaves
        // a complete file. The prefixes therefore stop short of the final brace, while the binary
        // and compressed files are cut at each byte.
        const size_t complete = file == &text ? text.rfind('}') + 1 : file->size();
        for (size_t n = 0; n < complete; ++n) {
            Scene s;
            std::string message;
            // ASSERT stops at the first prefix that is accepted and prints its length.
            ASSERT_FALSE(xfile::parse(file->data(), n, "t.x", s, message)) << n;
            // rfind with position 0 can match only at the start, so this asks whether the message
            // begins with the file name.
            ASSERT_EQ(message.rfind("t.x", 0), 0u) << message;
        }
    }
}

TEST(XFileReader, FilesThatAreNotRegularFailByNameWithoutBlocking)
{
    // A FIFO with no writer would block an ordinary open for ever.
    fixtures::ScratchDir dir;
    const std::string fifo = dir.path() + "/pipe.x";
    // Created with no process at the other end, so the open inside parseFile has to return by
    // itself. If it waited, this test would hang instead of failing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path, message;
    } cases[] = {
        {"/nonexistent/ship.x", "/nonexistent/ship.x: cannot open: No such file or directory"},
        {dir.path(), dir.path() + ": is a directory"},
        {fifo, fifo + ": not a regular file"},
        {"/dev/zero", "/dev/zero: not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Scene s;
        std::string message;
        // Starts as None, so the check below shows that parseFile set the reason itself.
        xfile::Failure why = xfile::Failure::None;
        EXPECT_FALSE(xfile::parseFile(c.path.c_str(), s, message, &why));
        EXPECT_EQ(why, xfile::Failure::File);
        EXPECT_EQ(message, c.message);
    }
}


// Floats are compared as raw bytes, so 0.0 and -0.0 count as different. The two ways of reading
// must agree bit for bit, not just closely.
void expectSameScene(const Scene& a, const Scene& b)
{
    auto bits = [](const auto& v) {
        return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(v[0]));
    };
    EXPECT_EQ(bits(a.positions), bits(b.positions));
    EXPECT_EQ(bits(a.normals), bits(b.normals));
    EXPECT_EQ(bits(a.texCoords), bits(b.texCoords));
    EXPECT_EQ(a.colors, b.colors);
    EXPECT_EQ(a.indices, b.indices);
    EXPECT_EQ(a.attributes, b.attributes);
    // A failed ASSERT returns from this function but not from the test that called it; here it
    // keeps the loop from running past the shorter list.
    ASSERT_EQ(a.materials.size(), b.materials.size());
    for (size_t i = 0; i < a.materials.size(); ++i) {
        // memcmp is valid because D3DMATERIAL8 consists of floats alone, with no padding bytes
        // that could differ.
        EXPECT_EQ(std::memcmp(&a.materials[i].material, &b.materials[i].material, sizeof(D3DMATERIAL8)), 0);
        EXPECT_EQ(a.materials[i].hasTexture, b.materials[i].hasTexture);
        EXPECT_EQ(a.materials[i].texture, b.materials[i].texture);
    }
}

// A text file read from disk through a window reads as the same bytes in
// memory do, wherever the window's edges fall: windows of every size up
// to past a quick number read put each edge inside and beside each token.
TEST(XFileReader, TextReadThroughAWindowReadsAsInMemory)
{
    const std::string mesh = "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }";
    const struct {
        const char* label;
        std::string file;
    } cases[] = {
        {"quad and triangle", kQuadAndTriangle},
        {"comments and templates",
         kHeader + "template Vector {\n <3D82AB5E-62DA-11cf-AB39-0020AF71E433>\n FLOAT x;\n}\n# a comment\n"
                   "// another { with a brace\n/ Mesh ship.body-01 { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }"},
        {"numbers of every form",
         kHeader + "Mesh { 3; 0.707107;-0.980581;+3.25;, 12345678.9;.5;-.5;, 1234567890123456789012;1.5E-2;"
                   "-2.5e+1;;\n 1; 0000003;00000000,1,000000000000000002;; MeshNormals { 1; 1.#QNAN0;-1.#IND00;"
                   "3.4e39;; 1; 3;0,0,0;; } MeshTextureCoords { 3; 1e;2;, 1e+;0;, 0.100000001490116119384765625;1;; } }"},
        {"strings, GUIDs and references",
         kHeader + "Material Red { <3D82AB4D-62DA-11CF-AB39-0020AF71E433> 1;0;0;1;; 8; 0;0;0;; 0;0;0;;\n"
                   " TextureFilename { \"" + std::string(150, 'r') + ".png\"; } }\n"
                   "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n MeshMaterialList { 1; 1; 0;; { Red } }\n"
                   " SomethingNew { \"str { }\"; <3D82AB4D-62DA-11CF-AB39-0020AF71E433> } }"},
        {"CRLF and doubled separators", kHeader + "mesh {\r\n 3;; 0;;0;;0;;,, 1;0;0;,, 0;1;0;;;;\r\n 1;; 3;;0,,1,,2;;;; ;; }"},
        {"name at the end", kHeader + mesh + "\nFrame"},
        {"comment at the end", kHeader + mesh + "\n# the end"},
        {"unterminated string", kHeader + "Material M { 1;1;1;1;; 0; 0;0;0;; 0;0;0;;\n TextureFilename { \"abc; } }"},
        {"unterminated GUID", kHeader + mesh + "\nThing { <3D82AB4D-62DA"},
        {"truncated number", kHeader + "Mesh {\n 3;\n 0;0;0;,\n 1;0;"},
        {"integer out of range", kHeader + "Mesh {\n\n 3; 0;0;0;, 1;0;0;, 0;1;0;;\n 1; 3;0,1,99999999999;; }"},
        {"vertex index", kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;;\n\n 1; 3;0,1,7;; }"},
        {"spaced name", kHeader + "\nMaterial Red Metal { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }"},
    };
    fixtures::ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.write("w.x", c.file);
        Scene inMemory;
        std::string memoryMessage;
        xfile::Failure memoryWhy;
        // The result in memory is the reference, success or failure; the table does not say which
        // cases load. The file's path is passed as the name, since messages begin with it and are
        // compared whole.
        const bool ok = xfile::parse(c.file.data(), c.file.size(), path.c_str(), inMemory, memoryMessage, &memoryWhy);
        // A window of 1 byte puts an edge between each pair of neighbouring bytes; larger ones
        // move the edges to other places in the tokens.
        for (size_t window = 1; window <= 80; ++window) {
            SCOPED_TRACE(window);
            Scene s;
            std::string message;
            xfile::Failure why;
            ASSERT_EQ(xfile::parseFile(path.c_str(), s, message, &why, window), ok) << message;
            // Compared on success too, so the reason must be set the same way in both outcomes.
            EXPECT_EQ(why, memoryWhy);
            if (ok)
                expectSameScene(s, inMemory);
            else
                EXPECT_EQ(message, memoryMessage);
        }
    }
}

// The same across the edge of the window a file is read through, with each
// kind of token made to start just before it, and tokens longer than it.
TEST(XFileReader, TokensAcrossTheReadWindowsEdgeReadAsInMemory)
{
    const size_t edge = xfile::kReadWindowBytes;
    const std::string tail = " 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }";
    const std::string number = "0.123456789;0.5;-7;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }";
    struct Case {
        const char* label;
        std::string before, token;  // the token starts `back` bytes before the edge
        // A back of 0 starts the token on the edge itself; a larger one leaves that many of its
        // bytes before the edge.
        size_t back;
    };
    const Case cases[] = {
        {"number", "Mesh { 3;", number, 3},
        {"number, one byte in", "Mesh { 3;", number, 1},
        {"number right after", "Mesh { 3;", number, 0},
        {"count", "Mesh {", " 3;" + tail, 1},
        {"name", "", "Mesh { 3;" + tail, 2},
        {"comment longer than the window", "", "# " + std::string(edge + 100, '-') + "\nMesh { 3;" + tail, 5},
        {"string longer than the window",
         "Material M { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename {",
         " \"" + std::string(2 * edge, 'a') + "\"; } }\nMesh { 3;" + tail, 4},
        {"GUID", "Mesh {", " <3D82AB44-62DA-11CF-AB39-0020AF71E433> 3;" + tail, 10},
    };
    fixtures::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Padding lines so the token starts where it should, and the line counts too.
        std::string file = kHeader + c.before;
        // The edge is counted from the end of the 16-byte header, so with back = 3 the token
        // starts at byte 16 + edge - 3.
        const size_t start = 16 + edge - c.back;
        // Pads to one byte short of the start, with a newline at each multiple of 64 so that
        // errors past the edge have a line number well above 2. The final space, added next, keeps
        // the token apart from what stands before it.
        while (file.size() + 1 < start)
            file += file.size() % 64 == 0 ? '\n' : ' ';
        file += std::string(start - file.size(), ' ') + c.token;
        // Confirms the layout before relying on it; if the padding were off, the case could pass
        // without touching the edge.
        ASSERT_EQ(file.compare(start, c.token.size(), c.token), 0);
        const std::string path = dir.write("edge.x", file);
        Scene fromFile;
        std::string message;
        ASSERT_TRUE(xfile::parseFile(path.c_str(), fromFile, message)) << message;
        expectSameScene(fromFile, parseOk(file));
        // A fault just past the edge names the line it is on.
        const std::string bad = file.substr(0, file.rfind("1,2")) + "1,9;; }";
        const std::string badPath = dir.write("bad.x", bad);
        ASSERT_FALSE(xfile::parseFile(badPath.c_str(), fromFile, message));
        std::string inMemory;
        ASSERT_FALSE(xfile::parse(bad.data(), bad.size(), badPath.c_str(), fromFile, inMemory));
        // Equal messages mean equal line numbers, so the newlines of the earlier windows were
        // counted.
        EXPECT_EQ(message, inMemory);
    }
}

// A file that is shorter by the time it is read fails as a file that could
// not be read, wherever the window is; one that has grown reads as it was.
TEST(XFileReader, ATextFileThatChangesWhileReadFailsOrReadsAsItWas)
{
    // The vertex count stands at the front and the vertices at the very end, with three windows of
    // comments between them, so a file cut in the middle is certain to lack data it needs.
    std::string file = kHeader + "Mesh { 3;\n";
    while (file.size() < 3 * xfile::kReadWindowBytes)
        file += "# " + std::string(70, '-') + "\n";
    file += " 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n";
    fixtures::ScratchDir dir;
    const std::string path = dir.write("change.x", file);
    // Leaves one full default window and a part of the second, so with that window the first read
    // succeeds and the shortage comes to light later.
    const size_t shorter = xfile::kReadWindowBytes + 1000;
    for (size_t window : {size_t(100), xfile::kReadWindowBytes}) {
        SCOPED_TRACE(window);
        // The previous pass left the file with text appended, so it is written afresh.
        dir.write("change.x", file);
        compat::file::Reader reader;
        std::string error;
        // Opened before the file changes. The size seen at this point is the one the error message
        // must give as the total.
        ASSERT_TRUE(reader.open(path.c_str(), error)) << error;
        std::filesystem::resize_file(path, shorter);
        Scene s;
        std::string message;
        xfile::Failure why;
        EXPECT_FALSE(xfile::parseOpen(reader, path.c_str(), s, message, &why, window));
        EXPECT_EQ(why, xfile::Failure::File);
        EXPECT_EQ(message, path + ": cannot read: file ended at byte " + std::to_string(shorter) + " of " +
                               std::to_string(file.size()));
        // A failed read must leave no half-built mesh in the scene.
        EXPECT_TRUE(s.positions.empty());

        dir.write("change.x", file);
        compat::file::Reader before;
        ASSERT_TRUE(before.open(path.c_str(), error)) << error;
        FILE* f = std::fopen(path.c_str(), "ab");
        // Read as part of the file, these braces would be an error, so a successful parse shows
        // that reading stopped at the size the file had when it was opened.
        std::fputs("} } } not a model", f);
        // Closing flushes the text to disk before the parse; otherwise the file might not have
        // grown yet.
        std::fclose(f);
        EXPECT_TRUE(xfile::parseOpen(before, path.c_str(), s, message, &why, window)) << message;
        expectSameScene(s, parseOk(file));
    }
}

}  // namespace
