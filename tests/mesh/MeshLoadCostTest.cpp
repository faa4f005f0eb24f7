// Models a few kilobytes or megabytes long that crowd their faces onto few
// vertices, normals or materials, loaded the whole way the game loads them
// (read, build, normals, vertex-cache order) and drawn once. Each once took
// minutes; each now costs about its size. Every face and subset survives.
#include "XFixtures.h"
#include "FakeDevice.h"
#include "graphics/MeshModel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string repeat(const std::string& s, size_t n)
{
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

// Numbers 0 .. n-1 with `suffix` after each, comma-separated.
std::string count(size_t n, const std::string& suffix = "")
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += (i ? "," : "") + std::to_string(i) + suffix;
    return out;
}

struct Crafted {
    const char* what;
    std::string file;
    DWORD faces, vertices, subsets;
};

std::vector<Crafted> craftedFiles()
{
    const std::string head = "xof 0303txt 0032\n";
    std::vector<Crafted> files;
    // 300,000 copies of one triangle inflate from about 7 KB.
    files.push_back({"one face repeated, compressed",
                     fixtures::compress(head + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 300000;\n" +
                                            repeat("3;0,1,2;,", 300000) + ";}\n",
                                        32768),
                     300000, 3, 1});
    // A polygon of 200,000 sides: a fan of triangles all sharing vertex 0.
    files.push_back({"one face of 200,000 sides",
                     head + "Mesh { 200000;\n" + repeat("0;0;0;,", 200000) + ";\n1; 200000;" + count(200000) + ";;\n}\n",
                     199998, 200000, 1});
    // 100,000 meshes of one triangle each, each with its own default material.
    files.push_back({"100,000 merged meshes", head + repeat("Mesh{3;0;0;0;,1;0;0;,0;1;0;;1;3;0,1,2;;}\n", 100000),
                     100000, 300000, 100000});
    // One position met with 100,000 different normals.
    files.push_back({"one position with 100,000 normals",
                     head + "Mesh { 1; 0;0;0;; 1; 100000;" + repeat("0,", 99999) + "0;;\n MeshNormals { 100000;" +
                         count(100000, ";0;1;") + ";\n 1; 100000;" + count(100000) + ";;\n }\n}\n",
                     99998, 100000, 1});
    return files;
}

TEST(MeshLoadCost, CrowdedModelsLoadWholeInTimeTheirSizeGives)
{
    for (const Crafted& c : craftedFiles()) {
        SCOPED_TRACE(c.what);
        fake::Device device;
        fixtures::ScratchDir dir;
        const std::string path = dir.write("crowded.x", c.file);
        MeshModel model;
        model.load(&device, path.c_str());
        ASSERT_NE(model.mesh, nullptr);
        EXPECT_EQ(model.mesh->GetNumFaces(), c.faces);
        EXPECT_EQ(model.mesh->GetNumVertices(), c.vertices);
        EXPECT_EQ(model.materialCount, c.subsets);
        model.draw(&device, 0, 0, 0);
        UINT draws = 0, primitives = 0;
        for (const fake::Call& call : device.calls)
            if (call.op == fake::Op::DrawIndexed) {
                ++draws;
                primitives += call.primitives;
            }
        EXPECT_EQ(draws, c.subsets);
        EXPECT_EQ(primitives, c.faces);
        model.release();
        EXPECT_EQ(device.live, 0);
    }
}

}  // namespace
