// A window, the Direct3D object and one device made as the game makes it,
// with frame capture on, for the device tests; each test owns its own.
// Also small helpers for drawing shapes and reading pixels back.
#pragma once

#include <windows.h>
#include <d3d8.h>
#include <compat_test_hooks.h>

#include "DisplayTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// The game's window: 750 by 600 outside, a 744 by 575 client area.
HWND createTestWindow();

struct Frame {
    std::vector<DWORD> pixels;
    UINT width = 0;
    UINT height = 0;
    DWORD at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + static_cast<size_t>(x)]; }
};

// Channels of an 0xAARRGGBB pixel.
inline int red(DWORD c) { return static_cast<int>((c >> 16) & 0xFF); }
inline int green(DWORD c) { return static_cast<int>((c >> 8) & 0xFF); }
inline int blue(DWORD c) { return static_cast<int>(c & 0xFF); }

// The smallest box holding every pixel that passes the test; empty if none.
struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive
    int count = 0;
    bool empty() const { return count == 0; }
};
template <typename Pred>
Box boxOf(const Frame& frame, Pred pred)
{
    Box box;
    box.left = static_cast<int>(frame.width);
    box.top = static_cast<int>(frame.height);
    for (UINT y = 0; y < frame.height; ++y)
        for (UINT x = 0; x < frame.width; ++x)
            if (pred(frame.at(static_cast<int>(x), static_cast<int>(y)))) {
                box.left = std::min(box.left, static_cast<int>(x));
                box.right = std::max(box.right, static_cast<int>(x));
                box.top = std::min(box.top, static_cast<int>(y));
                box.bottom = std::max(box.bottom, static_cast<int>(y));
                ++box.count;
            }
    return box;
}

struct LitVertex {
    float x, y, z;
    float nx, ny, nz;
};
struct ColourVertex {
    float x, y, z;
    DWORD colour;
};
struct ScreenVertex {
    float x, y, z, rhw;
    DWORD colour;
    float u, v;
};
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL;
constexpr DWORD kColourFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

class DeviceTest : public DisplayTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The game's camera: eye (0, 0, -15) at the origin, fov 0.7853982,
    // aspect 1.25, planes 1 and 100.
    void setGameCamera();
    // Clears to `background`, runs `drawing` inside a scene, presents and
    // reads the frame back.
    template <typename F>
    Frame render(F drawing, D3DCOLOR background = 0xFF000000)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        drawing();
        EXPECT_EQ(device->EndScene(), D3D_OK);
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        return readFrame();
    }
    Frame readFrame();
    // A square of half-size h at (x, y, z) facing -z, two triangles.
    void drawColourSquare(float x, float y, float z, float h, DWORD colour);
    void drawLitSquare(float x, float y, float z, float h);
    void drawScreenQuad(float left, float top, float right, float bottom, DWORD colour, float z = 0.0f);
};
