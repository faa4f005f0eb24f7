// The Direct3D object: one adapter (the desktop), and windowed HAL devices
// with an automatic depth buffer. Arguments the platform would refuse fail
// with the invalid-call code; a window that cannot take a context fails too.
#include "device.h"

#include "backend.h"

#include "compat_services.h"

#include <new>

namespace d3d8gl {

namespace {

// The desktop the stand-in reports: the test display's size, 32-bit colour.
constexpr UINT kDesktopWidth = 1024;
constexpr UINT kDesktopHeight = 768;
constexpr UINT kDesktopRefresh = 60;
constexpr D3DFORMAT kDesktopFormat = D3DFMT_X8R8G8B8;

bool isBackBufferFormat(D3DFORMAT format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_R5G6B5 ||
           format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5;
}

bool isDepthFormat(D3DFORMAT format)
{
    return format == D3DFMT_D16 || format == D3DFMT_D16_LOCKABLE || format == D3DFMT_D24X8 ||
           format == D3DFMT_D24S8 || format == D3DFMT_D32;
}

}  // namespace

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode)
{
    if (adapter != D3DADAPTER_DEFAULT || !mode)
        return D3DERR_INVALIDCALL;
    mode->Width = kDesktopWidth;
    mode->Height = kDesktopHeight;
    mode->RefreshRate = kDesktopRefresh;
    mode->Format = kDesktopFormat;
    return D3D_OK;
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                               D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DDevice8** returnedDevice)
{
    if (returnedDevice)
        *returnedDevice = nullptr;
    if (adapter != D3DADAPTER_DEFAULT || !presentationParameters || !returnedDevice)
        return D3DERR_INVALIDCALL;
    if (deviceType == D3DDEVTYPE_REF)
        return D3DERR_NOTAVAILABLE;  // no reference rasteriser installed
    if (deviceType != D3DDEVTYPE_HAL)
        return D3DERR_INVALIDCALL;

    const DWORD processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                              D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    if ((behaviorFlags & D3DCREATE_PUREDEVICE) && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;

    D3DPRESENT_PARAMETERS parameters = *presentationParameters;
    if (!parameters.Windowed)
        return D3DERR_NOTAVAILABLE;  // full screen is not offered
    if (parameters.SwapEffect < D3DSWAPEFFECT_DISCARD || parameters.SwapEffect > D3DSWAPEFFECT_COPY_VSYNC)
        return D3DERR_INVALIDCALL;
    if (parameters.MultiSampleType != D3DMULTISAMPLE_NONE)
        return D3DERR_INVALIDCALL;
    if (parameters.BackBufferCount > 3)
        return D3DERR_INVALIDCALL;
    if (parameters.BackBufferCount == 0)
        parameters.BackBufferCount = 1;
    if (parameters.BackBufferFormat == D3DFMT_UNKNOWN)
        parameters.BackBufferFormat = kDesktopFormat;
    if (!isBackBufferFormat(parameters.BackBufferFormat))
        return D3DERR_INVALIDCALL;
    if (parameters.EnableAutoDepthStencil && !isDepthFormat(parameters.AutoDepthStencilFormat))
        return D3DERR_INVALIDCALL;

    HWND window = parameters.hDeviceWindow ? parameters.hDeviceWindow : focusWindow;
    if (!window || !IsWindow(window))
        return D3DERR_INVALIDCALL;
    if (parameters.BackBufferWidth == 0 || parameters.BackBufferHeight == 0) {
        RECT client{};
        if (!GetClientRect(window, &client))
            return D3DERR_INVALIDCALL;
        if (parameters.BackBufferWidth == 0)
            parameters.BackBufferWidth = static_cast<UINT>(client.right - client.left);
        if (parameters.BackBufferHeight == 0)
            parameters.BackBufferHeight = static_cast<UINT>(client.bottom - client.top);
    }
    if (parameters.BackBufferWidth == 0 || parameters.BackBufferHeight == 0)
        return D3DERR_INVALIDCALL;  // a window with no client area
    parameters.hDeviceWindow = window;

    std::unique_ptr<Backend> backend = Backend::create(window, parameters);
    if (!backend)
        return D3DERR_NOTAVAILABLE;
    auto* device = new (std::nothrow) Device(this, window, std::move(backend), parameters);
    if (!device)
        return E_OUTOFMEMORY;
    // The platform writes back what it chose for zero fields.
    presentationParameters->BackBufferWidth = parameters.BackBufferWidth;
    presentationParameters->BackBufferHeight = parameters.BackBufferHeight;
    presentationParameters->BackBufferFormat = parameters.BackBufferFormat;
    presentationParameters->BackBufferCount = parameters.BackBufferCount;
    *returnedDevice = device;
    return D3D_OK;
}

}  // namespace d3d8gl

// Any version is taken, as on the platform: the caller is asked to pass
// D3D_SDK_VERSION, and nothing here depends on it. Where the display has no
// GL driver, Direct3D does not start, as the platform's does not without
// its driver.
IDirect3D8* WINAPI Direct3DCreate8(UINT)
{
    if (!compatDisplayHasGl())
        return nullptr;
    return new (std::nothrow) d3d8gl::Direct3D();
}
