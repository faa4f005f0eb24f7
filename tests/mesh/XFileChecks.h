// What the .x reader's tests share: a file that must load or must fail,
// the small quad-and-triangle mesh in text and in binary tokens, and two
// scenes compared to the bit.
#pragma once

#include "XFixtures.h"
#include "xfile_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace xtest {

using xfile::Scene;

// Wraps the in-memory parser for the reader's tests, so that a test states a file as a string and
// gets back either a scene or an error text. Both parse helpers name the input "t.x", which is why
// expected messages start with that. Their checks are non-fatal: a file that wrongly fails still
// hands back a scene, so callers assert sizes before indexing into it. The sample meshes feed
// these helpers, and the comparison helpers judge what comes out.
inline Scene parseOk(const std::string& file)
{
    Scene scene;
    std::string message;
    EXPECT_TRUE(xfile::parse(file.data(), file.size(), "t.x", scene, message)) << message;
    return scene;
}

inline std::string parseError(const std::string& file)
{
    Scene scene;
    std::string message;
    EXPECT_FALSE(xfile::parse(file.data(), file.size(), "t.x", scene, message));
    return message;
}

inline void expectNear3(const xfile::Float3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

inline const std::string kHeader = "xof 0303txt 0032\n";

// A quad 0,1,3,2 and a triangle; the quad has material 1, the triangle 0.
inline const std::string kQuadAndTriangle = kHeader + R"(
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

// The two-triangle mesh of TextQuadIsAFan..., in binary tokens.
inline std::string binaryQuad(bool doubles)
{
    fixtures::Binary b(doubles);
    b.token(31).name("Vector").open().raw(std::string("\x05\x00", 2) + std::string(16, '\x11')).token(40).name("x").token(20).close();
    b.name("Mesh").name("quad").open();
    // The first list stops after eight numbers, inside the third vertex (0, 1 | 0), so the reader
    // has to carry a vertex over from one list to the next.
    b.ints({5}).floats({0, 0, 0, 1, 0, 0, 0, 1}).floats({0, 1, 1, 0, 2, 0.1234567890123, 0});
    b.ints({2, 4, 0, 1, 3, 2}).ints({3, 1, 4, 3});
    b.name("MeshMaterialList").open().ints({2, 2, 1, 0});
    b.name("Material").open().floats({1, 0, 0, 1, 8, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6});
    b.name("TextureFilename").open().string(std::string("red.png") + '\0').close().close();
    b.name("Material").name("Green").open().floats({0, 1, 0, 0.5, 2, 0, 0, 0, 0, 0, 0}).close();
    b.close();
    b.close();
    return b.bytes();
}

inline void expectSameScene(const Scene& a, const Scene& b)
{
    // Comparing bytes tells 0.0 from -0.0 and lets equal NaNs match, which == on floats would not.
    auto bits = [](const auto& v) {
        return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(v[0]));
    };
    EXPECT_EQ(bits(a.positions), bits(b.positions));
    EXPECT_EQ(bits(a.normals), bits(b.normals));
    EXPECT_EQ(bits(a.texCoords), bits(b.texCoords));
    EXPECT_EQ(a.colors, b.colors);
    EXPECT_EQ(a.indices, b.indices);
    EXPECT_EQ(a.attributes, b.attributes);
    // Fatal, because the loop indexes b by a's size; it leaves only this helper, and the calling
    // test goes on.
    ASSERT_EQ(a.materials.size(), b.materials.size());
    for (size_t i = 0; i < a.materials.size(); ++i) {
        EXPECT_EQ(std::memcmp(&a.materials[i].material, &b.materials[i].material, sizeof(D3DMATERIAL8)), 0);
        EXPECT_EQ(a.materials[i].hasTexture, b.materials[i].hasTexture);
        EXPECT_EQ(a.materials[i].texture, b.materials[i].texture);
    }
}

}  // namespace xtest
