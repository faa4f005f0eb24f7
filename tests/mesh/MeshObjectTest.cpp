// D3DXLoadMeshFromX and ID3DXMesh on a recording fake device: buffers,
// materials, drawing subsets, optimising, normals and bounding spheres.
#include "XFixtures.h"
#include "FakeDevice.h"

#include <d3dx8.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>

namespace {

const std::string kTwoMaterials = R"(xof 0303txt 0032
Mesh {
  6; 0;0;0;, 1;0;0;, 0;1;0;, 5;5;5;, 1;1;0;, 2;0;0;;
  3; 3;0,1,2;, 3;1,4,2;, 4;1,5,4,2;;
  MeshNormals { 1; 0;0;1;; 3; 3;0,0,0;, 3;0,0,0;, 4;0,0,0,0;; }
  MeshTextureCoords { 6; 0;0;, 1;0;, 0;1;, 0;0;, 1;1;, 2;0;; }
  MeshMaterialList { 2; 3; 1, 0, 1;;
    Material { 1;0;0;1;; 4; 1;1;1;; 0;0;0;; TextureFilename { "one.png"; } }
    Material { 0;1;0;1;; 4; 1;1;1;; 0;0;0;; TextureFilename { "two.png"; } }
  }
}
)";

class MeshObject : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Every buffer the mesh made is gone, and its hold on the device.
        EXPECT_EQ(device.live, 0);
        EXPECT_EQ(device.refs, 1u);
    }

    ID3DXMesh* load(const std::string& file, DWORD options = D3DXMESH_SYSTEMMEM)
    {
        const std::string path = dir.write("m.x", file);
        ID3DXMesh* mesh = nullptr;
        ID3DXBuffer* materials = nullptr;
        DWORD count = 0;
        EXPECT_EQ(D3DXLoadMeshFromX(path.c_str(), options, &device, nullptr, &materials, &count, &mesh), D3D_OK);
        if (materials)
            materials->Release();
        return mesh;
    }

    std::vector<uint32_t> indices(ID3DXMesh* mesh)
    {
        BYTE* p = nullptr;
        mesh->LockIndexBuffer(D3DLOCK_READONLY, &p);
        std::vector<uint32_t> out(mesh->GetNumFaces() * 3);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = (mesh->GetOptions() & D3DXMESH_32BIT) ? reinterpret_cast<uint32_t*>(p)[i]
                                                           : reinterpret_cast<uint16_t*>(p)[i];
        mesh->UnlockIndexBuffer();
        return out;
    }

    fake::Device device;
    fixtures::ScratchDir dir;
};

TEST_F(MeshObject, LoadFillsBuffersAndMaterialRecords)
{
    const std::string path = dir.write("m.x", kTwoMaterials);
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* materials = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    DWORD count = 0;
    ASSERT_EQ(D3DXLoadMeshFromX(path.c_str(), D3DXMESH_SYSTEMMEM, &device, &adjacency, &materials, &count, &mesh),
              D3D_OK);
    EXPECT_EQ(mesh->GetNumVertices(), 6u);
    EXPECT_EQ(mesh->GetNumFaces(), 4u);
    EXPECT_EQ(mesh->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
    EXPECT_EQ(D3DXGetFVFVertexSize(mesh->GetFVF()), 32u);

    IDirect3DIndexBuffer8* ib = nullptr;
    mesh->GetIndexBuffer(&ib);
    D3DINDEXBUFFER_DESC ibDesc{};
    ib->GetDesc(&ibDesc);
    ib->Release();
    EXPECT_EQ(ibDesc.Format, D3DFMT_INDEX16);
    EXPECT_EQ(ibDesc.Pool, D3DPOOL_SYSTEMMEM);
    // Material 0's face first, then material 1's triangle and quad fan.
    EXPECT_EQ(indices(mesh), (std::vector<uint32_t>{1, 4, 2, 0, 1, 2, 1, 5, 4, 1, 4, 2}));
    DWORD* attributes = nullptr;
    mesh->LockAttributeBuffer(0, &attributes);
    EXPECT_EQ(std::vector<DWORD>(attributes, attributes + 4), (std::vector<DWORD>{0, 1, 1, 1}));
    mesh->UnlockAttributeBuffer();

    BYTE* v = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(0, &v), D3D_OK);
    const float* vertex5 = reinterpret_cast<const float*>(v + 5 * 32);
    EXPECT_EQ(vertex5[0], 2.0f);  // position
    EXPECT_EQ(vertex5[5], 1.0f);  // normal z
    EXPECT_EQ(vertex5[6], 2.0f);  // u
    mesh->UnlockVertexBuffer();

    ASSERT_EQ(count, 2u);
    ASSERT_NE(materials, nullptr);
    const auto* records = static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer());
    const char* begin = static_cast<const char*>(materials->GetBufferPointer());
    const char* end = begin + materials->GetBufferSize();
    EXPECT_EQ(records[0].MatD3D.Diffuse.r, 1.0f);
    EXPECT_EQ(records[1].MatD3D.Diffuse.g, 1.0f);
    for (int i = 0; i < 2; ++i) {
        // The names live inside the same buffer.
        ASSERT_NE(records[i].pTextureFilename, nullptr);
        EXPECT_GE(records[i].pTextureFilename, begin);
        EXPECT_LT(records[i].pTextureFilename, end);
    }
    EXPECT_STREQ(records[0].pTextureFilename, "one.png");
    EXPECT_STREQ(records[1].pTextureFilename, "two.png");

    // Adjacency: only faces 0 and 3 share the edge 4-2 (their second edge);
    // the edge 1-2 has three faces, so it joins none of them.
    ASSERT_EQ(adjacency->GetBufferSize(), 4 * 3 * sizeof(DWORD));
    const auto* adj = static_cast<const DWORD*>(adjacency->GetBufferPointer());
    EXPECT_EQ(adj[0 * 3 + 1], 3u);
    EXPECT_EQ(adj[3 * 3 + 1], 0u);
    EXPECT_EQ(adj[1 * 3 + 1], 0xFFFFFFFFu);

    adjacency->Release();
    materials->Release();
    mesh->Release();
}

TEST_F(MeshObject, DrawSubsetDrawsThatAttributesFaces)
{
    ID3DXMesh* mesh = load(kTwoMaterials);
    ASSERT_NE(mesh, nullptr);
    IDirect3DVertexBuffer8* vb = nullptr;
    mesh->GetVertexBuffer(&vb);
    for (DWORD subset : {1u, 0u}) {
        device.calls.clear();
        EXPECT_EQ(mesh->DrawSubset(subset), D3D_OK);
        ASSERT_EQ(device.calls.size(), 4u);
        EXPECT_EQ(device.calls[0].op, fake::Op::SetVertexShader);
        EXPECT_EQ(device.calls[0].value, mesh->GetFVF());
        EXPECT_EQ(device.calls[1].op, fake::Op::SetStreamSource);
        EXPECT_EQ(device.calls[1].buffer, vb);
        EXPECT_EQ(device.calls[1].value, 32u);
        EXPECT_EQ(device.calls[2].op, fake::Op::SetIndices);
        const fake::Call& draw = device.calls[3];
        EXPECT_EQ(draw.op, fake::Op::DrawIndexed);
        EXPECT_EQ(draw.value, DWORD(D3DPT_TRIANGLELIST));
        EXPECT_EQ(draw.startIndex, subset == 0 ? 0u : 3u);
        EXPECT_EQ(draw.primitives, subset == 0 ? 1u : 3u);
        EXPECT_EQ(draw.minIndex, subset == 0 ? 1u : 0u);
        EXPECT_EQ(draw.numVertices, subset == 0 ? 4u : 6u);
    }
    device.calls.clear();
    EXPECT_EQ(mesh->DrawSubset(7), D3D_OK);  // no such faces: nothing drawn
    EXPECT_TRUE(device.calls.empty());
    vb->Release();
    mesh->Release();
}

// The triangles of each attribute as position triples, for comparing a mesh
// before and after reordering.
std::map<DWORD, std::multiset<std::tuple<float, float, float, float, float, float, float, float, float>>> geometry(
    ID3DXMesh* mesh)
{
    std::vector<uint32_t> idx(mesh->GetNumFaces() * 3);
    BYTE* ib = nullptr;
    mesh->LockIndexBuffer(0, &ib);
    for (size_t i = 0; i < idx.size(); ++i)
        idx[i] = (mesh->GetOptions() & D3DXMESH_32BIT) ? reinterpret_cast<uint32_t*>(ib)[i]
                                                       : reinterpret_cast<uint16_t*>(ib)[i];
    mesh->UnlockIndexBuffer();
    BYTE* vb = nullptr;
    mesh->LockVertexBuffer(0, &vb);
    DWORD* attr = nullptr;
    mesh->LockAttributeBuffer(0, &attr);
    const UINT stride = D3DXGetFVFVertexSize(mesh->GetFVF());
    std::map<DWORD, std::multiset<std::tuple<float, float, float, float, float, float, float, float, float>>> out;
    for (DWORD f = 0; f < mesh->GetNumFaces(); ++f) {
        const float* a = reinterpret_cast<const float*>(vb + idx[f * 3] * stride);
        const float* b = reinterpret_cast<const float*>(vb + idx[f * 3 + 1] * stride);
        const float* c = reinterpret_cast<const float*>(vb + idx[f * 3 + 2] * stride);
        out[attr[f]].insert({a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]});
    }
    mesh->UnlockAttributeBuffer();
    mesh->UnlockVertexBuffer();
    return out;
}

TEST_F(MeshObject, OptimizeForTheVertexCacheSortsCompactsAndKeepsEveryTriangle)
{
    // A 6x6 grid of quads, materials alternating by face, one unused vertex.
    std::string file = "xof 0303txt 0032\nMesh {\n 50;\n";
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
            file += std::to_string(x) + ";" + std::to_string(y) + ";0;,";
    file += "9;9;9;;\n 36;\n";
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            int i = y * 7 + x;
            file += "4;" + std::to_string(i) + "," + std::to_string(i + 1) + "," + std::to_string(i + 8) + "," +
                    std::to_string(i + 7) + ";,";
        }
    file += ";\n MeshMaterialList { 2; 36;";
    for (int f = 0; f < 36; ++f)
        file += std::to_string(f % 2) + ",";
    file += ";\n Material { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; } Material { 0;0;1;1;; 0; 0;0;0;; 0;0;0;; } }\n}\n";
    ID3DXMesh* mesh = load(file);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetNumVertices(), 50u);
    // Scramble the attributes so the sort has work to do.
    DWORD* attr = nullptr;
    mesh->LockAttributeBuffer(0, &attr);
    std::reverse(attr, attr + mesh->GetNumFaces());
    mesh->UnlockAttributeBuffer();
    const auto before = geometry(mesh);

    std::vector<DWORD> faceRemap(mesh->GetNumFaces());
    ID3DXBuffer* vertexRemap = nullptr;
    std::vector<DWORD> adjacency(mesh->GetNumFaces() * 3);
    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, nullptr, adjacency.data(), faceRemap.data(), &vertexRemap),
              D3D_OK);
    EXPECT_EQ(mesh->GetNumVertices(), 49u);
    EXPECT_EQ(mesh->GetNumFaces(), 72u);
    EXPECT_EQ(geometry(mesh), before);
    mesh->LockAttributeBuffer(0, &attr);
    EXPECT_TRUE(std::is_sorted(attr, attr + 72));
    mesh->UnlockAttributeBuffer();
    std::vector<DWORD> sortedRemap = faceRemap;
    std::sort(sortedRemap.begin(), sortedRemap.end());
    for (DWORD f = 0; f < 72; ++f)
        EXPECT_EQ(sortedRemap[f], f);
    ASSERT_EQ(vertexRemap->GetBufferSize(), 49 * sizeof(DWORD));
    const auto* remap = static_cast<const DWORD*>(vertexRemap->GetBufferPointer());
    EXPECT_EQ(std::count(remap, remap + 49, 49u), 0);  // the unused vertex is gone
    // An inner face of the grid has three neighbours.
    EXPECT_EQ(std::count(adjacency.begin(), adjacency.end(), 0xFFFFFFFFu), 24);

    D3DXATTRIBUTERANGE table[4];
    DWORD size = 0;
    mesh->GetAttributeTable(nullptr, &size);
    ASSERT_EQ(size, 2u);
    mesh->GetAttributeTable(table, &size);
    EXPECT_EQ(table[0].FaceCount + table[1].FaceCount, 72u);
    EXPECT_EQ(table[1].FaceStart, table[0].FaceCount);
    vertexRemap->Release();
    mesh->Release();
}

TEST_F(MeshObject, IndicesAreWideOnlyWhenAskedOrNeeded)
{
    struct Case {
        DWORD vertices, options;
        D3DFORMAT format;
    } cases[] = {{65535, 0, D3DFMT_INDEX16}, {65536, 0, D3DFMT_INDEX32}, {3, D3DXMESH_32BIT, D3DFMT_INDEX32}};
    for (const Case& c : cases) {
        ID3DXMesh* mesh = nullptr;
        ASSERT_EQ(D3DXCreateMeshFVF(1, c.vertices, c.options, D3DFVF_XYZ, &device, &mesh), D3D_OK);
        IDirect3DIndexBuffer8* ib = nullptr;
        mesh->GetIndexBuffer(&ib);
        D3DINDEXBUFFER_DESC desc{};
        ib->GetDesc(&desc);
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_EQ(desc.Size, c.format == D3DFMT_INDEX16 ? 6u : 12u);
        ib->Release();
        mesh->Release();
    }
    ID3DXMesh* none = reinterpret_cast<ID3DXMesh*>(1);
    EXPECT_EQ(D3DXCreateMeshFVF(0, 3, 0, D3DFVF_XYZ, &device, &none), D3DERR_INVALIDCALL);
    EXPECT_EQ(none, nullptr);
}

TEST_F(MeshObject, BadFilesFailWithACodeAndAMessageNamingTheFile)
{
    struct Case {
        std::string name, bytes;
        HRESULT code;
        std::string message;
        uint64_t length = 0;  // when set, the file is made this long (sparse) before the load
    } cases[] = {
        {"", "", E_FAIL, "d3dx8: " + dir.path() + "/missing.x: cannot open: No such file or directory\n"},
        {"empty.x", "", D3DXERR_INVALIDDATA, "d3dx8: " + dir.path() + "/empty.x: empty file\n"},
        {"bad.x", "xof 0303txt 0032\nMesh {\n 3; 0;0;0;, 1;0;0;, 0;1;0;;\n 1; 3;0,1,9;; }", D3DXERR_INVALIDDATA,
         "d3dx8: " + dir.path() + "/bad.x:4: vertex index 9 out of range\n"},
        // Refused before anything is allocated for it.
        {"huge.x", "xof 0303txt 0032\n", E_FAIL,
         "d3dx8: " + dir.path() + "/huge.x: file too large (2147483648 bytes, at most 268435456)\n", uint64_t(2) << 30},
    };
    for (const Case& c : cases) {
        const std::string path = c.name.empty() ? dir.path() + "/missing.x" : dir.write(c.name, c.bytes);
        if (c.length)
            std::filesystem::resize_file(path, c.length);
        ID3DXMesh* mesh = reinterpret_cast<ID3DXMesh*>(1);
        ID3DXBuffer* materials = reinterpret_cast<ID3DXBuffer*>(1);
        DWORD count = 7;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(D3DXLoadMeshFromX(path.c_str(), D3DXMESH_SYSTEMMEM, &device, nullptr, &materials, &count, &mesh),
                  c.code);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(mesh, nullptr);
        EXPECT_EQ(materials, nullptr);
        EXPECT_EQ(count, 0u);
    }
}

TEST_F(MeshObject, NormalsAreAngleWeightedAverages)
{
    // Vertex 0 is shared by a right-angled triangle in the z=0 plane and a
    // thin triangle (corner angle 45 degrees at vertex 0, much larger area)
    // in the x=0 plane.
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateMeshFVF(2, 5, 0, D3DFVF_XYZ | D3DFVF_NORMAL, &device, &mesh), D3D_OK);
    const float positions[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 10, 0}, {0, 10, 10}};
    BYTE* v = nullptr;
    mesh->LockVertexBuffer(0, &v);
    for (int i = 0; i < 5; ++i)
        std::memcpy(v + i * 24, positions[i], 12);
    mesh->UnlockVertexBuffer();
    BYTE* ib = nullptr;
    mesh->LockIndexBuffer(0, &ib);
    const uint16_t idx[6] = {0, 1, 2, 0, 3, 4};
    std::memcpy(ib, idx, sizeof idx);
    mesh->UnlockIndexBuffer();

    ASSERT_EQ(D3DXComputeNormals(mesh, nullptr), D3D_OK);
    mesh->LockVertexBuffer(0, &v);
    const float* n0 = reinterpret_cast<const float*>(v + 12);
    const float* n1 = reinterpret_cast<const float*>(v + 24 + 12);
    // cross((1,0,0),(0,1,0)) = +z, weight 90; cross((0,10,0),(0,10,10)) = +x, weight 45.
    const float len = std::sqrt(1.0f + 4.0f);
    EXPECT_NEAR(n0[0], 1.0f / len, 1e-5f);
    EXPECT_NEAR(n0[1], 0.0f, 1e-5f);
    EXPECT_NEAR(n0[2], 2.0f / len, 1e-5f);
    EXPECT_NEAR(n1[2], 1.0f, 1e-6f);
    mesh->UnlockVertexBuffer();

    ID3DXMesh* flat = nullptr;
    D3DXCreateMeshFVF(1, 3, 0, D3DFVF_XYZ, &device, &flat);
    EXPECT_EQ(D3DXComputeNormals(flat, nullptr), D3DERR_INVALIDCALL);  // nowhere to put them
    flat->Release();
    mesh->Release();
}

TEST(MeshHelpers, BoundingSphereIsCentredOnTheMeanOfThePositions)
{
    struct Vertex {
        float x, y, z, nx, ny, nz;
    };
    const Vertex two[] = {{0, 0, 0, 9, 9, 9}, {2, 0, 0, 9, 9, 9}};
    const Vertex three[] = {{0, 0, 0, 9, 9, 9}, {0, 0, 0, 9, 9, 9}, {3, 0, 0, 9, 9, 9}};
    D3DXVECTOR3 centre;
    float radius = 0;
    ASSERT_EQ(D3DXComputeBoundingSphere((void*)two, 2, D3DFVF_XYZ | D3DFVF_NORMAL, &centre, &radius), D3D_OK);
    EXPECT_FLOAT_EQ(radius, 1.0f);
    EXPECT_EQ(centre, D3DXVECTOR3(1, 0, 0));
    ASSERT_EQ(D3DXComputeBoundingSphere((void*)three, 3, D3DFVF_XYZ | D3DFVF_NORMAL, &centre, &radius), D3D_OK);
    EXPECT_FLOAT_EQ(radius, 2.0f);
    EXPECT_EQ(centre, D3DXVECTOR3(1, 0, 0));
    EXPECT_EQ(D3DXComputeBoundingSphere((void*)two, 2, D3DFVF_XYZ, nullptr, &radius), D3DERR_INVALIDCALL);
}

TEST(MeshHelpers, VertexSizeFollowsTheFormat)
{
    const std::pair<DWORD, UINT> cases[] = {
        {D3DFVF_XYZ, 12},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 32},
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR, 24},
        {D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_TEX2, 32},
        {D3DFVF_XYZ | D3DFVF_TEX2 | (1u << 16) | (3u << 18), 28},  // a 3-float set, then a 1-float set
        {0x006, 16},                                              // one blend weight
        {0, 0},
    };
    for (const auto& [fvf, size] : cases)
        EXPECT_EQ(D3DXGetFVFVertexSize(fvf), size) << std::hex << fvf;
}

TEST(MeshHelpers, BufferHoldsItsBytes)
{
    ID3DXBuffer* b = nullptr;
    ASSERT_EQ(D3DXCreateBuffer(10, &b), D3D_OK);
    EXPECT_EQ(b->GetBufferSize(), 10u);
    std::memset(b->GetBufferPointer(), 0xAB, 10);
    EXPECT_EQ(b->AddRef(), 2u);
    EXPECT_EQ(b->Release(), 1u);
    EXPECT_EQ(b->Release(), 0u);
}

}  // namespace
