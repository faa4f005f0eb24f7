// MeshModel on the recording fake device: per-subset material and texture in
// order, a missing texture leaving its subset untextured, Ambient = Diffuse,
// the bounding radius, and a model whose file would not load.
#include "XFixtures.h"
#include "FakeDevice.h"
#include "graphics/MeshModel.h"
#include "AllocationLimit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A 2x2 24-bit BMP.
std::string tinyBmp()
{
    std::string b = "BM";
    auto put32 = [&](uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
    put32(54 + 16);
    put32(0);
    put32(54);
    put32(40);
    put32(2);
    put32(2);
    put16(1);
    put16(24);
    put32(0);
    put32(16);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int row = 0; row < 2; ++row)
        b += std::string("\x00\x00\xff\x00\xff\x00\x00\x00", 8);
    return b;
}

class MeshModelTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(device.live, 0); }
    fake::Device device;
    fixtures::ScratchDir dir;
};

TEST_F(MeshModelTest, EachSubsetIsDrawnWithItsOwnMaterialAndTextureInOrder)
{
    const std::string texture = dir.write("tex.bmp", tinyBmp());
    // Material i has i + 1 triangles; 1 names a missing file, 2 no file.
    const std::string file = "xof 0303txt 0032\nMesh {\n 4; 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;;\n"
                             " 6; 3;0,1,2;, 3;1,3,2;, 3;0,1,3;, 3;0,3,2;, 3;0,2,1;, 3;2,3,1;;\n"
                             " MeshNormals { 1; 0;0;1;; 6; 3;0,0,0;, 3;0,0,0;, 3;0,0,0;, 3;0,0,0;, 3;0,0,0;, 3;0,0,0;; }\n"
                             " MeshMaterialList { 3; 6; 2, 1, 0, 2, 1, 2;;\n"
                             "  Material { 0.1;0.2;0.3;1;; 5; 0;0;0;; 0;0;0;; TextureFilename { \"" +
                             texture + "\"; } }\n"
                             "  Material { 0.4;0.5;0.6;1;; 5; 0;0;0;; 0;0;0;; TextureFilename { \"" + dir.path() +
                             "/missing.bmp\"; } }\n"
                             "  Material { 0.7;0.8;0.9;0.5;; 5; 0;0;0;; 0;0;0;; }\n }\n}\n";
    const std::string path = dir.write("model.x", file);
    {
        MeshModel model;
        MeshModel other;
        testing::internal::CaptureStderr();  // the missing texture is reported there
        model.load(&device, path.c_str());
        other.load(&device, path.c_str());
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(model.materialCount, 3u);
        ASSERT_NE(model.mesh, nullptr);
        // The texture helper reads the BMP; the other two stay empty.
        EXPECT_NE(model.textures[0], nullptr);
        EXPECT_EQ(model.textures[1], nullptr);
        EXPECT_EQ(model.textures[2], nullptr);
        const float diffuse[3][4] = {{0.1f, 0.2f, 0.3f, 1}, {0.4f, 0.5f, 0.6f, 1}, {0.7f, 0.8f, 0.9f, 0.5f}};
        for (int i = 0; i < 3; ++i) {
            const D3DMATERIAL8& m = model.materials[i];
            EXPECT_FLOAT_EQ(m.Diffuse.r, diffuse[i][0]);
            EXPECT_FLOAT_EQ(m.Diffuse.a, diffuse[i][3]);
            EXPECT_EQ(m.Ambient.r, m.Diffuse.r);
            EXPECT_EQ(m.Ambient.g, m.Diffuse.g);
            EXPECT_EQ(m.Ambient.b, m.Diffuse.b);
            EXPECT_EQ(m.Ambient.a, m.Diffuse.a);
        }
        EXPECT_GT(model.getBoundingRadius(), 0.7f);

        device.calls.clear();
        model.draw(&device, 1, 2, 3);
        other.draw(&device, 4, 5, 6);
        const std::vector<fake::Call> calls = device.calls;
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0].op, fake::Op::SetTransform);
        EXPECT_EQ(calls[0].value, DWORD(D3DTS_WORLD));
        EXPECT_EQ(calls[0].matrix._41, 1.0f);
        EXPECT_EQ(calls[0].matrix._43, 3.0f);
        // Per subset: material, texture (stage 0), then its faces.
        size_t at = 1;
        for (DWORD i = 0; i < 3; ++i) {
            ASSERT_LT(at + 1, calls.size());
            EXPECT_EQ(calls[at].op, fake::Op::SetMaterial);
            EXPECT_FLOAT_EQ(calls[at].material.Diffuse.r, diffuse[i][0]);
            EXPECT_EQ(calls[at].material.Ambient.r, calls[at].material.Diffuse.r);
            EXPECT_EQ(calls[at + 1].op, fake::Op::SetTexture);
            EXPECT_EQ(calls[at + 1].stage, 0u);
            EXPECT_EQ(calls[at + 1].texture, model.textures[i]);
            at += 2;
            UINT triangles = 0;
            while (at < calls.size() && calls[at].op != fake::Op::SetMaterial && calls[at].op != fake::Op::SetTransform) {
                if (calls[at].op == fake::Op::DrawIndexed)
                    triangles += calls[at].primitives;
                ++at;
            }
            EXPECT_EQ(triangles, i + 1) << "subset " << i;
        }
        // The second model's draw leaves the world matrix at its position.
        const fake::Call* lastTransform = nullptr;
        for (const fake::Call& c : calls)
            if (c.op == fake::Op::SetTransform)
                lastTransform = &c;
        ASSERT_NE(lastTransform, nullptr);
        EXPECT_EQ(lastTransform->matrix._41, 4.0f);
        EXPECT_EQ(lastTransform->matrix._42, 5.0f);
        EXPECT_EQ(lastTransform->matrix._43, 6.0f);
    }
}

TEST_F(MeshModelTest, BoundingRadiusIsMeasuredFromTheMeanOfTheVertices)
{
    const std::pair<std::string, float> cases[] = {
        {"2; 0;0;0;, 2;0;0;; 1; 3;0,1,1;;", 1.0f},
        {"3; 0;0;0;, 0;0;0;, 3;0;0;; 1; 3;0,1,2;;", 2.0f},
    };
    for (const auto& [body, radius] : cases) {
        const std::string path = dir.write("r.x", "xof 0303txt 0032\nMesh { " + body + " }\n");
        MeshModel model;
        model.load(&device, path.c_str());
        EXPECT_FLOAT_EQ(model.getBoundingRadius(), radius) << body;
    }
}

TEST_F(MeshModelTest, MaterialsNamingOneFileShareOneTexture)
{
    const std::string texture = dir.write("tex.bmp", tinyBmp());
    std::string list, faces;
    for (int i = 0; i < 8; ++i) {
        faces += std::string(i ? "," : "") + "3;0,1,2;";
        list += std::string(i ? "," : "") + std::to_string(i);
    }
    std::string file = "xof 0303txt 0032\nMesh {\n 3; 0;0;0;, 1;0;0;, 0;1;0;;\n 8; " + faces + ";\n" +
                       " MeshMaterialList { 10; 8; " + list + ";;\n";
    // Eight name the picture, spelt eight ways, two name a missing file: one
    // failed load for both.
    const std::string spellings[10] = {texture,
                                       dir.path() + "/./tex.bmp",
                                       dir.path() + "//TEX.BMP",
                                       dir.path() + "/sub/../tex.bmp",
                                       dir.path() + "\\.\\.\\Tex.Bmp",
                                       dir.path() + "/a/b/../../tex.bmp",
                                       dir.path() + "/tex.bmp/",
                                       texture,
                                       dir.path() + "/missing.bmp",
                                       dir.path() + "/./MISSING.bmp"};
    for (int i = 0; i < 10; ++i)
        file += "  Material { 1;1;1;1;; 5; 0;0;0;; 0;0;0;; TextureFilename { \"" + spellings[i] + "\"; } }\n";
    file += " }\n}\n";
    const std::string path = dir.write("shared.x", file);
    MeshModel model;
    testing::internal::CaptureStderr();
    model.load(&device, path.c_str());
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(model.materialCount, 10u);
    ASSERT_NE(model.textures[0], nullptr);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(model.textures[i], model.textures[0]) << i;
    EXPECT_EQ(model.textures[8], nullptr);
    EXPECT_EQ(model.textures[9], nullptr);
    size_t reports = 0;
    for (size_t at = log.find("missing.bmp"); at != std::string::npos; at = log.find("missing.bmp", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u) << log;
    // The mesh's two buffers and the one texture.
    EXPECT_EQ(device.live, 3);
    model.release();
}

// A 1-bit BMP of the given size, all one colour: its file holds every row.
std::string oneBitBmp(uint32_t side)
{
    const uint32_t rowBytes = ((side + 31) / 32) * 4;
    std::string b = "BM";
    auto put32 = [&](uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
    put32(62 + rowBytes * side);
    put32(0);
    put32(62);
    put32(40);
    put32(side);
    put32(side);
    put16(1);
    put16(1);
    put32(0);
    put32(rowBytes * side);
    put32(2835);
    put32(2835);
    put32(2);
    put32(0);
    put32(0x00000000);
    put32(0x00FFFFFF);
    b.append(std::size_t{rowBytes} * side, '\0');
    return b;
}

TEST_F(MeshModelTest, TexturesPastTheModelsBudgetAreRefusedFromTheHeaderSayingWhy)
{
    // 8192 x 8192 with its mip chain is 341 MB, past the 256 MB a model's
    // textures may take: the picture is never decoded (nothing of 64 MB or
    // more can be had here) and the reason is on the debugger output.
    const std::string picture = dir.write("huge.bmp", oneBitBmp(8192));
    const std::string path = dir.write("greedy.x", "xof 0303txt 0032\nMesh {\n 3; 0;0;0;, 1;0;0;, 0;1;0;;\n 1; 3;0,1,2;;\n"
                                                   " MeshMaterialList { 1; 1; 0;;\n  Material { 1;1;1;1;; 5; 0;0;0;; "
                                                   "0;0;0;; TextureFilename { \"" + picture + "\"; } }\n }\n}\n");
    MeshModel model;
    testing::internal::CaptureStderr();
    {
        allocation::Limit limit(std::size_t{64} << 20);
        model.load(&device, path.c_str());
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(model.mesh, nullptr);
    EXPECT_EQ(model.materialCount, 0u);
    EXPECT_NE(log.find(path + ": its textures would take 341 MB with a 8192 x 8192 picture; a model may have 256 MB\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("out of memory"), std::string::npos) << log;
}

TEST_F(MeshModelTest, AMessageCarryingAHugeNameFromTheFileIsShortened)
{
    const std::string word(1 << 20, 'w');
    const std::string path = dir.write("words.x", "xof 0303txt 0032\nMesh {\n 3; 0;0;0;, 1;0;0;, 0;1;0;;\n 1; 3;0,1,2;;\n"
                                                  " MeshMaterialList { 1; 1; 0;; {" + word + "} }\n}\n");
    MeshModel model;
    testing::internal::CaptureStderr();
    model.load(&device, path.c_str());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(model.mesh, nullptr);
    EXPECT_LT(log.size(), std::size_t{1200}) << log.substr(0, 200);
    EXPECT_EQ(log.rfind("d3dx8: " + path, 0), 0u) << log.substr(0, 200);
    EXPECT_NE(log.find("... (" ), std::string::npos) << log.substr(0, 200);
    EXPECT_NE(log.find(std::string(100, 'w') + "'\n"), std::string::npos) << "the end kept: " << log.substr(0, 200);
}

TEST(TextureFileKey, SpellingsOfOneFileHaveOneKeyAndOthersDoNot)
{
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Data/t.png", "./Data/t.png", true},
        {"Data/t.png", "././Data/./t.png", true},
        {"Data/t.png", "Data\\T.PNG", true},
        {"Data/t.png", "Data//t.png", true},
        {"Data/t.png", "Models/../Data/t.png", true},
        {"/abs/t.png", "/../abs/t.png", true},  // above the root is the root
        {"C:\\Art\\t.png", "c:/art/T.png", true},
        {"Data/t.png", "t.png", false},
        {"Data/t.png", "../Data/t.png", false},
        {"../t.png", "../../t.png", false},
        {"/t.png", "t.png", false},
        {"Data/t.png", "Data/t.png.png", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textureFileKey(c.a) == textureFileKey(c.b), c.same)
            << c.a << " / " << c.b << ": " << textureFileKey(c.a) << " / " << textureFileKey(c.b);
}

int g_stopQuestions = 0;
bool stopAfterSecondFile()
{
    return ++g_stopQuestions == 2;
}

TEST_F(MeshModelTest, AStopAskedForBetweenTextureFilesLeavesTheRestUnmade)
{
    std::string list, faces, materials;
    for (int i = 0; i < 4; ++i) {
        faces += std::string(i ? "," : "") + "3;0,1,2;";
        list += std::string(i ? "," : "") + std::to_string(i);
        materials += "  Material { 1;1;1;1;; 5; 0;0;0;; 0;0;0;; TextureFilename { \"" +
                     dir.write("t" + std::to_string(i) + ".bmp", tinyBmp()) + "\"; } }\n";
    }
    const std::string path = dir.write("four.x", "xof 0303txt 0032\nMesh {\n 3; 0;0;0;, 1;0;0;, 0;1;0;;\n 4; " +
                                                     faces + ";\n MeshMaterialList { 4; 4; " + list + ";;\n" +
                                                     materials + " }\n}\n");
    MeshModel model;
    model.load(&device, path.c_str(), stopAfterSecondFile);
    EXPECT_EQ(g_stopQuestions, 2) << "asked after each file, not again once stopped";
    ASSERT_NE(model.mesh, nullptr) << "the model stays for the caller to end start-up in order";
    ASSERT_EQ(model.materialCount, 4u);
    EXPECT_NE(model.textures[0], nullptr);
    EXPECT_NE(model.textures[1], nullptr);
    EXPECT_EQ(model.textures[2], nullptr);
    EXPECT_EQ(model.textures[3], nullptr);
    model.release();
}

TEST_F(MeshModelTest, AModelThatDoesNotLoadDrawsNothing)
{
    MeshModel model;
    testing::internal::CaptureStderr();
    model.load(&device, (dir.path() + "/missing.x").c_str());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("missing.x: cannot open: No such file or directory"), std::string::npos) << log;
    EXPECT_EQ(model.mesh, nullptr);
    EXPECT_EQ(model.materialCount, 0u);
    EXPECT_EQ(model.getBoundingRadius(), 0.0f);
    device.calls.clear();
    model.draw(&device, 0, 0, 0);
    for (const fake::Call& c : device.calls)
        EXPECT_EQ(c.op, fake::Op::SetTransform);
}

}  // namespace
