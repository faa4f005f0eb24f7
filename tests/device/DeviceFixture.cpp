// The device tests' fixture: the game's window and device, and shape helpers.
#include "DeviceFixture.h"

#include "DisplayDevice.h"

#include <d3dx8math.h>

// Gives each device test an open display, the game's camera, shape drawing and pixel readback.
// SetUp and TearDown bracket the test; the draw helpers set only the vertex format, so render
// states, textures and transforms stay as the test left them. They belong inside the scene that
// render opens, which ends by presenting and calling readFrame.
HWND createTestWindow() { return test_display::createWindow("device test"); }

// A fatal failure in openDisplay makes googletest skip the test body; TearDown still runs.
void DeviceTest::SetUp() { ASSERT_NO_FATAL_FAILURE(openDisplay("device test")); }

void DeviceTest::TearDown() { closeDisplay(); }

void DeviceTest::setGameCamera()
{
    const D3DXVECTOR3 eye(0.0f, 0.0f, -15.0f);
    const D3DXVECTOR3 at(0.0f, 0.0f, 0.0f);
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    device->SetTransform(D3DTS_VIEW, &view);
    D3DXMATRIX projection;
    // At distance 15 a unit spans 2.4142 / 15 * 287.5 = 46.3 pixels vertically.
    D3DXMatrixPerspectiveFovLH(&projection, 0.7853982f, 1.25f, 1.0f, 100.0f);
    device->SetTransform(D3DTS_PROJECTION, &projection);
}

Frame DeviceTest::readFrame()
{
    Frame frame;
    EXPECT_EQ(compatReadLastFrame(device, frame.pixels, frame.width, frame.height), D3D_OK);
    // Frame::at indexes y * width + x, so rows must be packed without padding.
    EXPECT_EQ(frame.pixels.size(), static_cast<size_t>(frame.width) * frame.height);
    return frame;
}

void DeviceTest::drawColourSquare(float x, float y, float z, float h, DWORD colour)
{
    // Clockwise seen from -z, so D3DCULL_CCW keeps both triangles.
    const ColourVertex v[6] = {
        {x - h, y - h, z, colour}, {x - h, y + h, z, colour}, {x + h, y + h, z, colour},
        {x - h, y - h, z, colour}, {x + h, y + h, z, colour}, {x + h, y - h, z, colour},
    };
    device->SetVertexShader(kColourFvf);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(ColourVertex)), D3D_OK);
}

void DeviceTest::drawLitSquare(float x, float y, float z, float h)
{
    const LitVertex v[6] = {
        {x - h, y - h, z, 0, 0, -1}, {x - h, y + h, z, 0, 0, -1}, {x + h, y + h, z, 0, 0, -1},
        {x - h, y - h, z, 0, 0, -1}, {x + h, y + h, z, 0, 0, -1}, {x + h, y - h, z, 0, 0, -1},
    };
    device->SetVertexShader(kLitFvf);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(LitVertex)), D3D_OK);
}

void DeviceTest::drawScreenQuad(float left, float top, float right, float bottom, DWORD colour, float z)
{
    // A strip flips every second triangle's winding, so both count as clockwise.
    const ScreenVertex v[4] = {
        {left, top, z, 1.0f, colour, 0.0f, 0.0f},
        {right, top, z, 1.0f, colour, 1.0f, 0.0f},
        {left, bottom, z, 1.0f, colour, 0.0f, 1.0f},
        {right, bottom, z, 1.0f, colour, 1.0f, 1.0f},
    };
    device->SetVertexShader(kScreenFvf);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex)), D3D_OK);
}
