// The utility library on a real device, the stand-in's or the platform's:
// the holds its mesh, sprite and font take on the device and give back, the
// mesh's buffers under the device's binding rules, the device state a
// sprite or text draw leaves as it found it, a picture loaded as a texture.
#include "ApiDevice.h"
#include "ObjectIdentity.h"

#include <d3dx8.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

// Counts are traced through the whole test: an expected value includes the one reference the
// fixture keeps on the device, so the device reads 1 again once everything made here has let go.
TEST_F(DeviceApi, AMeshsBuffersAreTheDevicesAndOutliveTheMeshWhileBound)
{
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_MANAGED, D3DFVF_XYZ | D3DFVF_DIFFUSE, device, &mesh), D3D_OK);
    EXPECT_EQ(countOf(device), 4u) << "the mesh and its two buffers hold the device";
    IDirect3DDevice8* owner = nullptr;
    ASSERT_EQ(mesh->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, device);
    // GetDevice adds a reference for the caller, so the count goes from 4 to 5 and this release
    // brings it back.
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
    // GetStreamSource added one reference, so 3 falls to 2, the mesh's and the caller's. A counted
    // binding would leave 3.
    EXPECT_EQ(stream->Release(), 2u);

    // The mesh goes: its buffers are the caller's now, and at 0 they live on
    // while bound, holding the device no more.
    EXPECT_EQ(mesh->Release(), 0u);
    // Only the mesh's own hold has gone, 4 to 3: each buffer still has the caller's reference and
    // so still holds the device.
    EXPECT_EQ(countOf(device), 3u);
    EXPECT_EQ(vertices->Release(), 0u);
    EXPECT_EQ(indices->Release(), 0u);
    EXPECT_EQ(countOf(device), 1u);
    ASSERT_EQ(device->GetStreamSource(0, &stream, &stride), D3D_OK);
    EXPECT_EQ(stream, vertices) << "still bound, still there";
    // The getter lifted the count from 0 to 1, and this gives that reference back. The binding
    // alone keeps the buffer in existence from here on.
    EXPECT_EQ(stream->Release(), 0u);
    // The fixture's device release then frees them with the device.
}

TEST_F(DeviceApi, ASpriteHoldsItsDeviceAndPutsTheStageTextureBack)
{
    IDirect3DTexture8* picture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &picture), D3D_OK);
    IDirect3DTexture8* before = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &before), D3D_OK);
    // A texture other than the sprite's is bound first, so a sprite that merely cleared the stage,
    // or left its own picture there, would fail the check below.
    ASSERT_EQ(device->SetTexture(0, before), D3D_OK);
    ID3DXSprite* sprite = nullptr;
    ASSERT_EQ(D3DXCreateSprite(device, &sprite), D3D_OK);
    checkInterfaces(sprite, {&IID_IUnknown, &IID_ID3DXSprite}, IID_ID3DXFont);
    EXPECT_EQ(countOf(device), 4u) << "two textures and the sprite";

    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(sprite->Begin(), D3D_OK);
    const D3DXVECTOR2 at(10.0f, 20.0f);
    // The null arguments mean the whole picture, no scaling and no rotation centre; the vector
    // places it in screen pixels, and white leaves its colours unchanged.
    EXPECT_EQ(sprite->Draw(picture, nullptr, nullptr, nullptr, 0.0f, &at, 0xFFFFFFFF), D3D_OK);
    EXPECT_EQ(sprite->End(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);

    IDirect3DBaseTexture8* bound = nullptr;
    ASSERT_EQ(device->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, before) << "the stage's texture put back";
    // The 1 left is the test's own reference from CreateTexture, as being bound to the stage is
    // not counted.
    EXPECT_EQ(bound->Release(), 1u);
    EXPECT_EQ(countOf(picture), 1u) << "the sprite keeps no reference of it";

    EXPECT_EQ(sprite->Release(), 0u);
    EXPECT_EQ(countOf(device), 3u);
    // Unbound first, so that the stage no longer refers to the texture when its last reference
    // goes.
    EXPECT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    EXPECT_EQ(before->Release(), 0u);
    EXPECT_EQ(picture->Release(), 0u);
    EXPECT_EQ(countOf(device), 1u);
}

TEST_F(DeviceApi, AFontHoldsItsDeviceAndLeavesNothingOnItOnceItGoes)
{
    ID3DXFont* font = nullptr;
    // A fatal assertion inside a helper only returns from that helper; the wrapper ends this test
    // too, before the font pointer is used.
    ASSERT_NO_FATAL_FAILURE(makeGameFont(&font));
    checkInterfaces(font, {&IID_IUnknown, &IID_ID3DXFont}, IID_ID3DXSprite);
    IDirect3DDevice8* owner = nullptr;
    ASSERT_EQ(font->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, device);
    owner->Release();

    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(font->Begin(), D3D_OK);
    RECT box = {100, 100, 0, 0};
    // The length -1 means the text is null-terminated. The result is the height of the text, so
    // any positive value passes, even though the box's right and bottom lie before its left and
    // top.
    EXPECT_GT(font->DrawTextA("Health: 100", -1, &box, DT_CENTER, 0xFFFFFFFF), 0);
    EXPECT_EQ(font->End(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    // Starting from a non-null pointer shows that GetTexture itself wrote the null; it is only
    // compared, never followed.
    IDirect3DBaseTexture8* bound = reinterpret_cast<IDirect3DBaseTexture8*>(1);
    ASSERT_EQ(device->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, nullptr) << "the stage's texture put back";

    EXPECT_EQ(font->Release(), 0u);
    EXPECT_EQ(countOf(device), 1u) << "no atlas or other object of the font holds the device";
}

namespace {

// A 3 by 2 picture as a 24-bit BMP, rows bottom up, each padded to 4 bytes.
void writePicture(const char* path, const DWORD (&pixels)[2][3])
{
    // The headers take 14 + 40 = 54 bytes. A row is 3 * 3 = 9 bytes padded to 12, so the file is
    // 78 bytes. Whatever is not set below stays zero, including the compression field
    // (uncompressed) and the row padding.
    unsigned char file[54 + 2 * 12] = {'B', 'M'};
    // Writes the low byte first, as BMP requires whatever the host's byte order: 78 becomes 4E 00
    // 00 00. Going byte by byte also allows offsets such as 2 that are not aligned for a 32-bit
    // store.
    const auto put32 = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    put32(2, sizeof file);
    put32(10, 54);
    put32(14, 40);
    put32(18, 3);
    // A positive height is what declares the rows to be stored bottom up.
    put32(22, 2);
    file[26] = 1;   // planes
    file[28] = 24;  // bits per pixel
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // The row is flipped: pixel (1, 0) of the top row goes to 54 + 12 + 3 = 69, while (0,
            // 1) of the bottom row goes to 54.
            unsigned char* p = &file[54 + (1 - y) * 12 + x * 3];
            // Stored as blue, green, red with the alpha dropped: 0xFF92260D becomes 0D 26 92.
            p[0] = pixels[y][x] & 0xFF;
            p[1] = (pixels[y][x] >> 8) & 0xFF;
            p[2] = (pixels[y][x] >> 16) & 0xFF;
        }
    // Binary mode matters, as text mode on Windows would expand any 0x0A byte and shift what
    // follows.
    FILE* out = std::fopen(path, "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::fwrite(file, 1, sizeof file, out), sizeof file);
    std::fclose(out);
}

}  // namespace

TEST_F(DeviceApi, APictureLoadsAsATextureOfTheDeviceWithItsKeyTransparent)
{
    const char* path = "api_tests_picture.bmp";
    // The key colour sits once in each row, at different columns. Opaque black is there to be told
    // apart from the transparent black that replaces the key, and the unequal red and blue values
    // would show swapped channels.
    const DWORD pixels[2][3] = {{0xFF92260D, 0xFF10A040, 0xFFFFFFFF}, {0xFF000000, 0xFF92260D, 0xFF3232FF}};
    ASSERT_NO_FATAL_FAILURE(writePicture(path, pixels));
    IDirect3DTexture8* texture = nullptr;
    D3DXIMAGE_INFO info{};
    // The file has no alpha, so its pixels load as opaque and the key needs 0xFF in its top byte
    // to match. The default sizes come from the file, and with no filter the pixels are copied
    // rather than blended.
    ASSERT_EQ(D3DXCreateTextureFromFileExA(device, path, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_A8R8G8B8,
                                           D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0xFF92260D, &info,
                                           nullptr, &texture),
              D3D_OK);
    std::remove(path);
    EXPECT_EQ(info.Width, 3u);
    EXPECT_EQ(info.Height, 2u);
    EXPECT_EQ(countOf(texture), 1u);
    EXPECT_EQ(countOf(device), 2u) << "the texture holds the device, the loader nothing";
    IDirect3DDevice8* owner = nullptr;
    ASSERT_EQ(texture->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, device);
    owner->Release();

    // Unscaled at the top left; the key colour made transparent black.
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    // At least, not exactly: the texture may be larger than the picture, for instance 4 wide where
    // 3 is rounded up to a power of two. The image info above gives the file's own size.
    ASSERT_GE(desc.Width, 3u);
    ASSERT_GE(desc.Height, 2u);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const auto at = [&](int x, int y) {
        // Pitch is in bytes and may exceed the width times 4, so the row is stepped over as bytes
        // before indexing pixels: (2, 1) is one pitch plus two DWORDs in.
        return reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch)[x];
    };
    const DWORD expected[2][3] = {{0x00000000, 0xFF10A040, 0xFFFFFFFF}, {0xFF000000, 0x00000000, 0xFF3232FF}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(at(x, y), expected[y][x]) << x << ", " << y;
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(countOf(device), 1u);
}
