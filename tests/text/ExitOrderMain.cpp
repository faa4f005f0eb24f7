// A program that lets go of its font before its device, then ends: the
// font cache still holds the device and its atlas, and must give both back
// at exit without touching freed objects (a sanitizer build checks leaks).
// Exit code 0 when all went as planned.
#include "display_device.h"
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
    // The cache keeps its entry (one device reference, one atlas texture).
    if (device->Release() == 0)
        return fail("the cache gave up its entry with the font");
    direct3d->Release();
    DestroyWindow(window);
    return 0;
}
