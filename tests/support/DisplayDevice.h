// A shown window and a device made on it as the game makes its own, for the
// tests and programs that draw on a real display (Xvfb). No test framework
// here: callers check what these return.
#pragma once

#include <windows.h>
#include <d3d8.h>

namespace test_display {

// A shown window of the given outer size (the game's is 750 by 600, a 744 by
// 575 client area); nullptr if none could be made.
HWND createWindow(const char* title, int width = 750, int height = 600);

// The game's windowed device on `window`: the desktop's format, one back
// buffer, discard, a 16-bit depth buffer, software vertex processing. The
// first failure is returned; `used` receives the parameters as CreateDevice
// left them, when given.
HRESULT createDevice(IDirect3D8* direct3d, HWND window, IDirect3DDevice8** device,
                     D3DPRESENT_PARAMETERS* used = nullptr);

} // namespace test_display
