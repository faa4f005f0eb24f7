// A program that lets go of its font before its device, then ends: the
// font cache still holds the device and its atlas, and must give both back
// at exit without touching freed objects (a sanitizer build checks leaks).
// Exit code 0 when all went as planned.
#include "graphics/TextLabel.h"

#include <d3dx8.h>

#include <cstdio>

namespace {

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

int fail(const char* what)
{
    std::fprintf(stderr, "text_exit_order: %s\n", what);
    return 1;
}

} // namespace

int main()
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = windowProc;
    wc.lpszClassName = "exit order";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "exit order", "exit order", WS_SYSMENU, 0, 0, 750, 600, nullptr, nullptr,
                                  nullptr, nullptr);
    if (!window)
        return fail("no window");
    IDirect3D8* direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!direct3d)
        return fail("no Direct3D object");
    D3DDISPLAYMODE mode{};
    direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferFormat = mode.Format;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    IDirect3DDevice8* device = nullptr;
    if (FAILED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                      D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device)))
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
