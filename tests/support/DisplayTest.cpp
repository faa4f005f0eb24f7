// The display tests' base fixture of DisplayTest.h.
#include "DisplayTest.h"

#include "DisplayDevice.h"

#ifndef _WIN32
#include <compat_test_hooks.h>
#endif

// Opens and closes what a display test draws on. openDisplay fills window, direct3d and device in
// that order and stops at the first failed step; closeDisplay skips null members, so it also copes
// with a half-finished open, and destroys the window last.
void DisplayTest::openDisplay(const char* title, int width, int height)
{
    window = test_display::createWindow(title, width, height);
    ASSERT_NE(window, nullptr);
    direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(direct3d, nullptr);
    ASSERT_EQ(test_display::createDevice(direct3d, window, &device, &parameters), D3D_OK);
    ASSERT_NE(device, nullptr);
#ifndef _WIN32
    ASSERT_EQ(compatCaptureFrames(device, window), D3D_OK);  // a hook of the stand-in's tests alone
#endif
}

void DisplayTest::closeDisplay()
{
    if (device) {
        EXPECT_EQ(device->Release(), 0u);
    }
    if (direct3d) {
        EXPECT_EQ(direct3d->Release(), 0u);
    }
    if (window)
        DestroyWindow(window);
}
