// The platform's object rules on every object the utility library makes, on
// an in-memory device: Release returns the new count, QueryInterface answers
// IID_IUnknown and the object's own interfaces with one pointer (adding a
// reference) and refuses the rest, and a device reference an object takes is
// given back when it goes.
#include <d3dx8.h>

#include "FakeDevice.h"
#include "ObjectIdentity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace {

class ObjectRules : public ::testing::Test {
protected:
    void SetUp() override { device = new fake::Device(counters); }
    void TearDown() override
    {
        EXPECT_EQ(device->Release(), 0u) << "an object kept a device reference";
        EXPECT_TRUE(counters.deviceDestroyed);
        EXPECT_EQ(counters.liveTextures, 0);
    }

    // The device's count with the test's own reference left out.
    ULONG heldByOthers() { return countOf(device) - 1; }

    fake::Counters counters;
    fake::Device* device = nullptr;
};

TEST_F(ObjectRules, Buffer)
{
    ID3DXBuffer* buffer = nullptr;
    ASSERT_EQ(D3DXCreateBuffer(16, &buffer), D3D_OK);
    checkInterfaces(buffer, {&IID_IUnknown, &IID_ID3DXBuffer}, IID_ID3DXMesh);
    EXPECT_EQ(buffer->Release(), 0u);
}

TEST_F(ObjectRules, MeshHoldsItsDeviceAndBuffersAndGivesThemOutWithAReference)
{
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_MANAGED, D3DFVF_XYZ, device, &mesh), D3D_OK);
    checkInterfaces(mesh, {&IID_IUnknown, &IID_ID3DXBaseMesh, &IID_ID3DXMesh}, IID_ID3DXBuffer);
    const ULONG held = heldByOthers();
    EXPECT_GE(held, 1u) << "the mesh holds its device";

    IDirect3DDevice8* fromMesh = nullptr;
    ASSERT_EQ(mesh->GetDevice(&fromMesh), D3D_OK);
    EXPECT_EQ(fromMesh, device);
    EXPECT_EQ(heldByOthers(), held + 1);
    fromMesh->Release();

    IDirect3DVertexBuffer8* vertices = nullptr;
    ASSERT_EQ(mesh->GetVertexBuffer(&vertices), D3D_OK);
    EXPECT_EQ(countOf(vertices), 2u) << "the mesh's and the caller's";
    IDirect3DIndexBuffer8* indices = nullptr;
    ASSERT_EQ(mesh->GetIndexBuffer(&indices), D3D_OK);
    EXPECT_EQ(countOf(indices), 2u);

    EXPECT_EQ(mesh->Release(), 0u);
    EXPECT_EQ(vertices->Release(), 0u) << "the mesh gave its reference back";
    EXPECT_EQ(indices->Release(), 0u);
    EXPECT_EQ(device->live, 0);
}

TEST_F(ObjectRules, SpriteHoldsItsDeviceUntilItGoes)
{
    ID3DXSprite* sprite = nullptr;
    ASSERT_EQ(D3DXCreateSprite(device, &sprite), D3D_OK);
    checkInterfaces(sprite, {&IID_IUnknown, &IID_ID3DXSprite}, IID_ID3DXFont);
    EXPECT_EQ(heldByOthers(), 1u);
    IDirect3DDevice8* fromSprite = nullptr;
    ASSERT_EQ(sprite->GetDevice(&fromSprite), D3D_OK);
    EXPECT_EQ(fromSprite, device);
    EXPECT_EQ(heldByOthers(), 2u);
    fromSprite->Release();
    EXPECT_EQ(sprite->Release(), 0u);
    EXPECT_EQ(heldByOthers(), 0u);
}

TEST_F(ObjectRules, FontHoldsItsDeviceAndTheCacheHoldsNothingOnceItGoes)
{
    LOGFONTA desc{};
    desc.lfHeight = 28;
    desc.lfWeight = FW_NORMAL;
    std::strcpy(desc.lfFaceName, "Times New Roman");
    ID3DXFont* font = nullptr;
    ASSERT_EQ(D3DXCreateFontIndirect(device, &desc, &font), D3D_OK);
    checkInterfaces(font, {&IID_IUnknown, &IID_ID3DXFont}, IID_ID3DXSprite);
    IDirect3DDevice8* fromFont = nullptr;
    ASSERT_EQ(font->GetDevice(&fromFont), D3D_OK);
    EXPECT_EQ(fromFont, device);
    fromFont->Release();
    EXPECT_EQ(font->Release(), 0u);
}

} // namespace
