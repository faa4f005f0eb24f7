// The utility library on a real device, the stand-in's or the platform's:
// the holds its mesh, sprite and font take on the device and give back, the
// mesh's buffers under the device's binding rules, and the device state a
// sprite or text draw leaves as it found it.
#include "ApiDevice.h"
#include "ObjectIdentity.h"

#include <d3dx8.h>

#include <cstring>

TEST_F(DeviceApi, AMeshsBuffersAreTheDevicesAndOutliveTheMeshWhileBound)
{
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_MANAGED, D3DFVF_XYZ | D3DFVF_DIFFUSE, device, &mesh), D3D_OK);
    EXPECT_EQ(countOf(device), 4u) << "the mesh and its two buffers hold the device";
    IDirect3DDevice8* owner = nullptr;
    ASSERT_EQ(mesh->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, device);
    EXPECT_EQ(owner->Release(), 4u);

    IDirect3DVertexBuffer8* vertices = nullptr;
    ASSERT_EQ(mesh->GetVertexBuffer(&vertices), D3D_OK);
    EXPECT_EQ(countOf(vertices), 2u) << "the mesh's and the caller's";
    IDirect3DDevice8* bufferOwner = nullptr;
    ASSERT_EQ(vertices->GetDevice(&bufferOwner), D3D_OK);
    EXPECT_EQ(bufferOwner, device) << "made on the caller's device";
    bufferOwner->Release();
    IDirect3DIndexBuffer8* indices = nullptr;
    ASSERT_EQ(mesh->GetIndexBuffer(&indices), D3D_OK);

    ColourVertex* v = nullptr;
    ASSERT_EQ(vertices->Lock(0, 0, reinterpret_cast<BYTE**>(&v), 0), D3D_OK);
    v[0] = {-1, -1, 0, 0xFFFFFFFF};
    v[1] = {-1, 1, 0, 0xFFFFFFFF};
    v[2] = {1, 1, 0, 0xFFFFFFFF};
    EXPECT_EQ(vertices->Unlock(), D3D_OK);
    WORD* i = nullptr;
    ASSERT_EQ(indices->Lock(0, 0, reinterpret_cast<BYTE**>(&i), 0), D3D_OK);
    i[0] = 0;
    i[1] = 1;
    i[2] = 2;
    EXPECT_EQ(indices->Unlock(), D3D_OK);

    // Drawing binds the mesh's buffers; the binding adds to no count.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(mesh->DrawSubset(0), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    IDirect3DVertexBuffer8* stream = nullptr;
    UINT stride = 0;
    ASSERT_EQ(device->GetStreamSource(0, &stream, &stride), D3D_OK);
    EXPECT_EQ(stream, vertices);
    EXPECT_EQ(stride, sizeof(ColourVertex));
    EXPECT_EQ(stream->Release(), 2u);

    // The mesh goes: its buffers are the caller's now, and at 0 they live on
    // while bound, holding the device no more.
    EXPECT_EQ(mesh->Release(), 0u);
    EXPECT_EQ(countOf(device), 3u);
    EXPECT_EQ(vertices->Release(), 0u);
    EXPECT_EQ(indices->Release(), 0u);
    EXPECT_EQ(countOf(device), 1u);
    ASSERT_EQ(device->GetStreamSource(0, &stream, &stride), D3D_OK);
    EXPECT_EQ(stream, vertices) << "still bound, still there";
    EXPECT_EQ(stream->Release(), 0u);
    // The fixture's device release then frees them with the device.
}

TEST_F(DeviceApi, ASpriteHoldsItsDeviceAndPutsTheStageTextureBack)
{
    IDirect3DTexture8* picture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &picture), D3D_OK);
    IDirect3DTexture8* before = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &before), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, before), D3D_OK);
    ID3DXSprite* sprite = nullptr;
    ASSERT_EQ(D3DXCreateSprite(device, &sprite), D3D_OK);
    checkInterfaces(sprite, {&IID_IUnknown, &IID_ID3DXSprite}, IID_ID3DXFont);
    EXPECT_EQ(countOf(device), 4u) << "two textures and the sprite";

    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(sprite->Begin(), D3D_OK);
    const D3DXVECTOR2 at(10.0f, 20.0f);
    EXPECT_EQ(sprite->Draw(picture, nullptr, nullptr, nullptr, 0.0f, &at, 0xFFFFFFFF), D3D_OK);
    EXPECT_EQ(sprite->End(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);

    IDirect3DBaseTexture8* bound = nullptr;
    ASSERT_EQ(device->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, before) << "the stage's texture put back";
    EXPECT_EQ(bound->Release(), 1u);
    EXPECT_EQ(countOf(picture), 1u) << "the sprite keeps no reference of it";

    EXPECT_EQ(sprite->Release(), 0u);
    EXPECT_EQ(countOf(device), 3u);
    EXPECT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    EXPECT_EQ(before->Release(), 0u);
    EXPECT_EQ(picture->Release(), 0u);
    EXPECT_EQ(countOf(device), 1u);
}

TEST_F(DeviceApi, AFontHoldsItsDeviceAndLeavesNothingOnItOnceItGoes)
{
    LOGFONTA description{};
    description.lfHeight = 28;
    description.lfWeight = FW_NORMAL;
    std::strcpy(description.lfFaceName, "Times New Roman");
    ID3DXFont* font = nullptr;
    ASSERT_EQ(D3DXCreateFontIndirect(device, &description, &font), D3D_OK);
    checkInterfaces(font, {&IID_IUnknown, &IID_ID3DXFont}, IID_ID3DXSprite);
    IDirect3DDevice8* owner = nullptr;
    ASSERT_EQ(font->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, device);
    owner->Release();

    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(font->Begin(), D3D_OK);
    RECT box = {100, 100, 0, 0};
    EXPECT_GT(font->DrawTextA("Health: 100", -1, &box, DT_CENTER, 0xFFFFFFFF), 0);
    EXPECT_EQ(font->End(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    IDirect3DBaseTexture8* bound = reinterpret_cast<IDirect3DBaseTexture8*>(1);
    ASSERT_EQ(device->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, nullptr) << "the stage's texture put back";

    EXPECT_EQ(font->Release(), 0u);
    EXPECT_EQ(countOf(device), 1u) << "no atlas or other object of the font holds the device";
}
