// The display tests' window, Direct3D object and device (DisplayTest.h),
// made by the platform's own calls alone so that the API tests build for the
// stand-in and for Windows; each test owns its own.
#pragma once

#include <windows.h>
#include <d3d8.h>
#include <d3dx8.h>

#include "DisplayDevice.h"
#include "DisplayTest.h"

#include <gtest/gtest.h>

#include <cstring>

struct ColourVertex {
    float x, y, z;
    DWORD colour;
};
constexpr DWORD kColourFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

class DeviceApi : public DisplayTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(openDisplay("api test")); }
    void TearDown() override { closeDisplay(); }

    // A small texture, vertex buffer and index buffer of the device.
    void makeResources(IDirect3DTexture8** texture, IDirect3DVertexBuffer8** vertices,
                       IDirect3DIndexBuffer8** indices)
    {
        ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture), D3D_OK);
        ASSERT_EQ(device->CreateVertexBuffer(96, 0, kColourFvf, D3DPOOL_MANAGED, vertices), D3D_OK);
        ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, indices), D3D_OK);
    }

    // The game's status font: 28 pixels of Times New Roman.
    void makeGameFont(ID3DXFont** font)
    {
        LOGFONTA description{};
        description.lfHeight = 28;
        description.lfWeight = FW_NORMAL;
        std::strcpy(description.lfFaceName, "Times New Roman");
        ASSERT_EQ(D3DXCreateFontIndirect(device, &description, font), D3D_OK);
    }
};
