// Allocation failures in every step of a load end in a failed load that
// names the file, never in std::bad_alloc escaping to the game.
#include "AllocationLimit.h"
#include "XFixtures.h"
#include "FakeDevice.h"
#include "xfile_reader.h"

#include <d3dx8.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr size_t kLimit = 1 << 20;

// A text strip of `faces` triangles (i, i+1, i+2): under 20 bytes of file
// per face, and 48 bytes of edge records when adjacency is asked for.
std::string strip(size_t faces, bool normals = false)
{
    std::string file = "xof 0303txt 0032\nMesh { " + std::to_string(faces + 2) + ";\n";
    for (size_t v = 0; v < faces + 2; ++v)
        file += std::to_string(v) + ";" + std::to_string(v % 2) + ";0;,";
    file += ";\n";
    std::string list = std::to_string(faces) + ";\n";
    for (size_t f = 0; f < faces; ++f)
        list += "3;" + std::to_string(f) + "," + std::to_string(f + 1) + "," + std::to_string(f + 2) + ";,";
    file += list + ";\n";
    if (normals) {
        std::string corners = std::to_string(faces) + ";\n";
        for (size_t f = 0; f < faces; ++f)
            corners += "3;0,0,0;,";
        file += "MeshNormals { 1; 0;0;1;; " + corners + "; }\n";
    }
    return file + "}\n";
}

TEST(OutOfMemory, InflatingAndReadingFailByName)
{
    // 2 MB of comment: the inflated body alone passes the cap.
    const std::string plain = "xof 0303txt 0032\n" + std::string(2 << 20, '#') + "\nMesh {}\n";
    const std::string packed = fixtures::compress(plain, 32768);
    ASSERT_LT(packed.size(), kLimit);
    fixtures::ScratchDir dir;
    const std::string big = dir.write("big.x", plain);

    xfile::Scene scene;
    std::string message;
    xfile::Failure why = xfile::Failure::None;
    {
        allocation::Limit limit(kLimit);
        EXPECT_FALSE(xfile::parse(packed.data(), packed.size(), "packed.x", scene, message, &why));
    }
    EXPECT_EQ(message, "packed.x: out of memory");
    EXPECT_EQ(why, xfile::Failure::Memory);
    // Read whole, the same bytes as a binary file pass the cap.
    std::string binary = plain;
    binary.replace(8, 4, "bin ");
    const std::string bigBinary = dir.write("big-binary.x", binary);
    {
        allocation::Limit limit(kLimit);
        EXPECT_FALSE(xfile::parseFile(bigBinary.c_str(), scene, message, &why));
    }
    EXPECT_EQ(message, bigBinary + ": out of memory");
    EXPECT_EQ(why, xfile::Failure::Memory);
    // As text, read through its window, the comment needs no memory its
    // size: the load gets to the body's fault.
    {
        allocation::Limit limit(kLimit);
        EXPECT_FALSE(xfile::parseFile(big.c_str(), scene, message, &why));
    }
    EXPECT_EQ(message, big + ":3: expected an integer");
    EXPECT_EQ(why, xfile::Failure::Data);
    // One token larger than the cap does, in the window that grows to hold it.
    const std::string longName = dir.write(
        "long-name.x", "xof 0303txt 0032\nMaterial M { 1;1;1;1;; 0; 0;0;0;; 0;0;0;;\n TextureFilename { \"" +
                           std::string(2 << 20, 'a') + "\"; } }\nMesh {}\n");
    {
        allocation::Limit limit(kLimit);
        EXPECT_FALSE(xfile::parseFile(longName.c_str(), scene, message, &why));
    }
    EXPECT_EQ(message, longName + ": out of memory");
    EXPECT_EQ(why, xfile::Failure::Memory);
}

TEST(OutOfMemory, LoadingAMeshFailsWithItsCodeAndReleasesWhatItMade)
{
    fake::Device device;
    fixtures::ScratchDir dir;
    const std::string file = strip(30000);
    ASSERT_LT(file.size(), kLimit);
    const std::string path = dir.write("faces.x", file);
    // The file, its scene and the mesh fit; the adjacency's edge list does not.
    ID3DXMesh* mesh = reinterpret_cast<ID3DXMesh*>(1);
    ID3DXBuffer* materials = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    DWORD count = 7;
    ::testing::internal::CaptureStderr();
    HRESULT hr;
    {
        allocation::Limit limit(kLimit);
        hr = D3DXLoadMeshFromX(path.c_str(), D3DXMESH_SYSTEMMEM, &device, &adjacency, &materials, &count, &mesh);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "d3dx8: " + path + ": out of memory\n");
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_EQ(mesh, nullptr);
    EXPECT_EQ(materials, nullptr);
    EXPECT_EQ(adjacency, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(device.live, 0);
    EXPECT_EQ(device.refs, 1u);

    // Without adjacency the same file loads under the same limit.
    {
        allocation::Limit limit(kLimit);
        hr = D3DXLoadMeshFromX(path.c_str(), D3DXMESH_SYSTEMMEM, &device, nullptr, &materials, &count, &mesh);
    }
    ASSERT_EQ(hr, D3D_OK);
    EXPECT_EQ(mesh->GetNumFaces(), 30000u);
    materials->Release();
    mesh->Release();
}

TEST(OutOfMemory, OptimisingAndComputingNormalsFailWithTheMeshAsItWas)
{
    fake::Device device;
    fixtures::ScratchDir dir;
    const std::string path = dir.write("faces.x", strip(30000, true));
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXLoadMeshFromX(path.c_str(), D3DXMESH_SYSTEMMEM, &device, nullptr, nullptr, nullptr, &mesh), D3D_OK);
    ASSERT_EQ(mesh->GetNumVertices(), 30002u);
    ASSERT_EQ(mesh->GetNumFaces(), 30000u);
    // Each needs a copy of the 360 KB of indices.
    constexpr size_t kSmall = 256 << 10;
    HRESULT optimised, normals;
    {
        allocation::Limit limit(kSmall);
        optimised = mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr, nullptr, nullptr);
        normals = D3DXComputeNormals(mesh, nullptr);
    }
    EXPECT_EQ(optimised, E_OUTOFMEMORY);
    EXPECT_EQ(normals, E_OUTOFMEMORY);
    EXPECT_EQ(mesh->GetNumFaces(), 30000u);
    // Nothing was left locked, and with the memory back both work.
    EXPECT_EQ(D3DXComputeNormals(mesh, nullptr), D3D_OK);
    EXPECT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr, nullptr, nullptr), D3D_OK);
    BYTE* v = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(0, &v), D3D_OK);
    float normal[3];
    std::memcpy(normal, v + 12, 12);
    mesh->UnlockVertexBuffer();
    EXPECT_EQ(std::fabs(normal[2]), 1.0f);  // the strip is in the z = 0 plane
    mesh->Release();
    EXPECT_EQ(device.live, 0);
}

}  // namespace
