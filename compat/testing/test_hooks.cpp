// The clock, frame and device-count hooks. The clock and the count come
// through the seam's two functions (compat_seam.h), which only this library
// defines; frames are read as any program reads them, with GetFrontBuffer,
// and the client area cut out of the desktop copy.
#include "compat_test_hooks.h"

#include "compat_seam.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace {

std::mutex g_mutex;
std::map<IDirect3DDevice8*, HWND> g_captureWindows;
std::atomic<LONGLONG (*)()> g_counterSource{nullptr};
std::atomic<int> g_liveDevices{0};

template <typename T>
struct Released {
    T* object = nullptr;
    ~Released()
    {
        if (object)
            object->Release();
    }
};

// The desktop as GetFrontBuffer fills it, in a surface of the display mode's size.
HRESULT readDesktop(IDirect3DDevice8* device, Released<IDirect3DSurface8>& surface, D3DDISPLAYMODE& mode)
{
    Released<IDirect3D8> direct3d;
    HRESULT hr = device->GetDirect3D(&direct3d.object);
    if (FAILED(hr))
        return hr;
    hr = direct3d.object->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
    if (FAILED(hr))
        return hr;
    hr = device->CreateImageSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, &surface.object);
    if (FAILED(hr))
        return hr;
    return device->GetFrontBuffer(surface.object);
}

}  // namespace

bool compat_seam_counter_reading(LONGLONG* count)
{
    LONGLONG (*source)() = g_counterSource.load(std::memory_order_relaxed);
    if (!source)
        return false;
    *count = source();
    return true;
}

void compat_seam_devices_changed(int change) { g_liveDevices += change; }

void compatSetPerformanceCounterSource(LONGLONG (*source)()) { g_counterSource = source; }

int compatLiveDevices() { return g_liveDevices; }

HRESULT compatCaptureFrames(IDirect3DDevice8* device, HWND window)
{
    if (!device || !window)
        return D3DERR_INVALIDCALL;
    Released<IDirect3DSurface8> desktop;
    D3DDISPLAYMODE mode{};
    const HRESULT hr = readDesktop(device, desktop, mode);
    if (FAILED(hr))
        return hr;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_captureWindows[device] = window;
    return D3D_OK;
}

HRESULT compatReadLastFrame(IDirect3DDevice8* device, std::vector<DWORD>& pixels, UINT& width, UINT& height)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    HWND window = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const auto found = g_captureWindows.find(device);
        if (found == g_captureWindows.end())
            return D3DERR_NOTAVAILABLE;
        window = found->second;
    }
    D3DSURFACE_DESC back{};
    {
        Released<IDirect3DSurface8> surface;
        HRESULT hr = device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface.object);
        if (FAILED(hr))
            return hr;
        hr = surface.object->GetDesc(&back);
        if (FAILED(hr))
            return hr;
    }
    Released<IDirect3DSurface8> desktop;
    D3DDISPLAYMODE mode{};
    HRESULT hr = readDesktop(device, desktop, mode);
    if (FAILED(hr))
        return hr;
    POINT origin{0, 0};
    if (!ClientToScreen(window, &origin) || origin.x < 0 || origin.y < 0 ||
        origin.x + LONG(back.Width) > LONG(mode.Width) || origin.y + LONG(back.Height) > LONG(mode.Height))
        return D3DERR_NOTAVAILABLE;
    D3DLOCKED_RECT locked{};
    hr = desktop.object->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    if (FAILED(hr))
        return hr;
    pixels.resize(static_cast<size_t>(back.Width) * back.Height);
    for (UINT y = 0; y < back.Height; ++y) {
        const auto* row = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(locked.pBits) +
                                                         static_cast<size_t>(origin.y + LONG(y)) * locked.Pitch);
        std::copy_n(row + origin.x, back.Width, pixels.data() + static_cast<size_t>(y) * back.Width);
    }
    desktop.object->UnlockRect();
    width = back.Width;
    height = back.Height;
    return D3D_OK;
}
