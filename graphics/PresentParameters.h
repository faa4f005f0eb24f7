// The present parameters the game makes its device with, in one place for the
// game and for the tests and benchmarks that make the same device.
#pragma once

#include <windows.h>
#include <d3d8.h>

// Windowed on `window`, one back buffer of the client area's size in the
// display's format, discarded at each present, and a 16-bit depth buffer.
D3DPRESENT_PARAMETERS gamePresentParameters(HWND window, D3DFORMAT displayFormat);
