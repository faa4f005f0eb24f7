// A sprite and a text drawn frame after frame on a real device, the
// stand-in's or the platform's: the first frame uploads their vertices, the
// later ones draw them from the objects' own buffers, and every frame has
// the same pixels; stream 0 is unset after each draw either way.
#include "ApiDevice.h"
#include "ObjectIdentity.h"

#include <d3dx8.h>

#ifndef _WIN32
#include <compat_test_hooks.h>
#endif

#include <cstring>
#include <vector>

namespace {

struct Frame {
    std::vector<DWORD> pixels;
    UINT width = 0, height = 0;

    // Pixels in the box that are not the clear colour.
    int inked(int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += (pixels[size_t(y) * width + x] & 0xFFFFFF) != 0;
        return n;
    }
};

// The frame drawn, ended and presented. The stand-in's hook reads what was
// presented; on the platform the back buffer is copied out before the
// present (under Wine the front buffer reads as black).
void finishFrame(IDirect3DDevice8* device, Frame& frame)
{
    ASSERT_EQ(device->EndScene(), D3D_OK);
#ifdef _WIN32
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(back->GetDesc(&desc), D3D_OK);
    IDirect3DSurface8* copy = nullptr;
    ASSERT_EQ(device->CreateImageSurface(desc.Width, desc.Height, desc.Format, &copy), D3D_OK);
    ASSERT_EQ(device->CopyRects(back, nullptr, 0, copy, nullptr), D3D_OK);
    back->Release();
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    frame.width = desc.Width;
    frame.height = desc.Height;
    frame.pixels.resize(size_t(desc.Width) * desc.Height);
    for (UINT y = 0; y < desc.Height; ++y)
        std::memcpy(&frame.pixels[size_t(y) * desc.Width], static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch,
                    desc.Width * 4);
    copy->UnlockRect();
    copy->Release();
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
#else
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(compatReadLastFrame(device, frame.pixels, frame.width, frame.height), D3D_OK);
#endif
}

} // namespace

TEST_F(DeviceApi, DrawsRepeatedFromBuffersGiveTheSamePixelsAndLeaveStreamZeroUnset)
{
    // A picture with colours and alpha that vary by texel, drawn at scale 1
    // (point sampled) and scaled (filtered), and a status text.
    IDirect3DTexture8* picture = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &picture), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(picture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < 16; ++y)
        for (UINT x = 0; x < 16; ++x)
            reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] =
                (x + y) % 5 == 0 ? 0x00000000 : D3DCOLOR_ARGB(0x80 + 8 * x, 16 * x, 16 * y, 0xFF - 12 * (x ^ y));
    ASSERT_EQ(picture->UnlockRect(0), D3D_OK);
    ID3DXSprite* sprite = nullptr;
    ASSERT_EQ(D3DXCreateSprite(device, &sprite), D3D_OK);
    ID3DXFont* font = nullptr;
    ASSERT_NO_FATAL_FAILURE(makeGameFont(&font));
    // What a mesh leaves on stream 0.
    IDirect3DVertexBuffer8* mesh = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(96, 0, kColourFvf, D3DPOOL_MANAGED, &mesh), D3D_OK);
    const auto expectStreamUnset = [&](const char* after, int frame) {
        IDirect3DVertexBuffer8* stream = reinterpret_cast<IDirect3DVertexBuffer8*>(1);
        UINT stride = 1;
        ASSERT_EQ(device->GetStreamSource(0, &stream, &stride), D3D_OK);
        EXPECT_EQ(stream, nullptr) << after << ", frame " << frame;
        if (stream)
            stream->Release();
        ASSERT_EQ(device->SetStreamSource(0, mesh, sizeof(ColourVertex)), D3D_OK);
    };

    Frame frames[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->SetStreamSource(0, mesh, sizeof(ColourVertex)), D3D_OK);
        const D3DXVECTOR2 one(1.0f, 1.0f), three(3.0f, 3.0f), atSmall(20.0f, 30.0f), atLarge(60.0f, 30.0f);
        ASSERT_EQ(sprite->Begin(), D3D_OK);
        EXPECT_EQ(sprite->Draw(picture, nullptr, &one, nullptr, 0.0f, &atSmall, 0xFFFFFFFF), D3D_OK);
        expectStreamUnset("a sprite", i);
        EXPECT_EQ(sprite->Draw(picture, nullptr, &three, nullptr, 0.0f, &atLarge, 0xFFFFFFFF), D3D_OK);
        expectStreamUnset("a scaled sprite", i);
        ASSERT_EQ(sprite->End(), D3D_OK);
        RECT box = {300, 150, 0, 0};
        EXPECT_GT(font->DrawTextA("Score: 138", -1, &box, DT_CENTER, 0xFF3232FF), 0);
        expectStreamUnset("a text", i);
        ASSERT_NO_FATAL_FAILURE(finishFrame(device, frames[i]));
    }

    ASSERT_EQ(frames[0].width, 744u);
    ASSERT_GE(frames[0].height, 200u);
    EXPECT_GT(frames[0].inked(20, 30, 36, 46), 100) << "the sprite at scale 1";
    EXPECT_GT(frames[0].inked(60, 30, 108, 78), 1000) << "the scaled sprite";
    EXPECT_GT(frames[0].inked(100, 150, 200, 180), 100) << "the text";
    for (int i = 1; i < 3; ++i) {
        ASSERT_EQ(frames[i].pixels.size(), frames[0].pixels.size());
        size_t differing = 0;
        for (size_t p = 0; p < frames[0].pixels.size(); ++p)
            differing += frames[i].pixels[p] != frames[0].pixels[p];
        EXPECT_EQ(differing, 0u) << "frame " << i << " against the first";
    }

    ASSERT_EQ(device->SetStreamSource(0, nullptr, 0), D3D_OK);
    EXPECT_EQ(mesh->Release(), 0u);
    EXPECT_EQ(font->Release(), 0u);
    EXPECT_EQ(sprite->Release(), 0u);
    EXPECT_EQ(picture->Release(), 0u);
    EXPECT_EQ(countOf(device), 1u) << "the objects' buffers went with them";
}
