// The base of the display tests' fixtures: a shown window, the Direct3D
// object and the game's device (on the stand-in with frame capture on),
// opened by the fixture's SetUp and checked and closed by its TearDown.
// Builds for Windows too, for the API tests.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include <gtest/gtest.h>

class DisplayTest : public ::testing::Test {
protected:
    // Call through ASSERT_NO_FATAL_FAILURE: a failed step stops there.
    void openDisplay(const char* title, int width = 750, int height = 600);
    // Every test leaves only the device and the Direct3D object alive: each
    // must go with its last release. Whatever a test let go of itself (set
    // to nullptr) is skipped.
    void closeDisplay();

    HWND window = nullptr;
    IDirect3D8* direct3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    D3DPRESENT_PARAMETERS parameters{};
};
