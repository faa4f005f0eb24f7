// The window and device of DisplayDevice.h.
#include "DisplayDevice.h"

#include "graphics/PresentParameters.h"

namespace test_display {
namespace {

// Gives display tests a shown window and a Direct3D device drawing into it. createWindow registers
// the window class on first use; createDevice then takes that window, reads the desktop's format
// and builds the present parameters from it.
LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

const char* const kClassName = "korvane test";

} // namespace

HWND createWindow(const char* title, int width, int height)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = windowProc;
        windowClass.lpszClassName = kClassName;
        // The flag keeps the result of the registration, so a failed one is tried again on the
        // next call, while a class name already registered is not registered twice, which would
        // fail.
        registered = RegisterClassA(&windowClass) != 0;
    }
    HWND window =
        CreateWindowExA(0, kClassName, title, WS_SYSMENU, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
    if (window)
        ShowWindow(window, SW_SHOW);
    return window;
}

HRESULT createDevice(IDirect3D8* direct3d, HWND window, IDirect3DDevice8** device, D3DPRESENT_PARAMETERS* used)
{
    D3DDISPLAYMODE mode{};
    const HRESULT hr = direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
    if (FAILED(hr))
        return hr;
    D3DPRESENT_PARAMETERS parameters = gamePresentParameters(window, mode.Format);
    const HRESULT created = direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                                   D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, device);
    // Filled even when CreateDevice fails; a failure to read the display mode returns earlier and
    // leaves it untouched.
    if (used)
        *used = parameters; // as the device left them
    return created;
}

} // namespace test_display
