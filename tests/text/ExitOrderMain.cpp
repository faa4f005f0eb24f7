// A program that lets go of its font before its device, then ends: the
// device goes at its last release, the font cache keeps an idle entry and
// must give it back at exit without touching freed objects (a sanitizer
// build checks leaks).
// Exit code 0 when all went as planned.
#include "DisplayDevice.h"
#include "graphics/TextLabel.h"

#include <d3dx8.h>

#include <cstdio>

namespace {

int fail(const char* what)
{
    std::fprintf(stderr, "text_exit_order: %s\n", what);
    return 1;
}

} // namespace

int main()
{
    HWND window = test_display::createWindow("exit order");
    if (!window)
        return fail("no window");
    IDirect3D8* direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!direct3d)
        return fail("no Direct3D object");
    IDirect3DDevice8* device = nullptr;
    if (FAILED(test_display::createDevice(direct3d, window, &device)))
        return fail("no device");
    {
        TextLabel label;
        if (FAILED(label.create(device)))
            return fail("no font");
        device->BeginScene();
        label.draw("Health: 100", 1360.0f, 20.0f, 0xFF3232FF);
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    // The cache keeps the idle entry (glyphs only) to the end of the process,
    // but nothing of the device: the test's release is its last.
    if (device->Release() != 0)
        return fail("the font cache kept a device reference");
    direct3d->Release();
    DestroyWindow(window);
    return 0;
}
