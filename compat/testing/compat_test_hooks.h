// Hooks of the stand-in that only tests use: a clock a test can drive, the
// pixels of the last presented frame and the count of live devices. They
// live in the test-only library compat_test_hooks, which reaches the
// stand-in through compat_seam.h and the public API; the shipped program
// carries none of them.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include <vector>

// Replaces the source of QueryPerformanceCounter; null restores the
// monotonic clock. The frequency stays what QueryPerformanceFrequency says.
void compatSetPerformanceCounterSource(LONGLONG (*source)());

// Starts keeping the frames the device presents on `window` (its first
// GetFrontBuffer: from then on each present is kept, as for any caller of
// it). Call it before the presents to be read.
HRESULT compatCaptureFrames(IDirect3DDevice8* device, HWND window);
// The pixels of the last frame the device presented, read with
// GetFrontBuffer at the window's client area: top row first, each
// 0xAARRGGBB (alpha always 0xFF), width * height of them, the back buffer's
// size. Black before the first present. D3DERR_NOTAVAILABLE for a device
// whose frames are not kept, or whose client area is not wholly on the
// desktop.
HRESULT compatReadLastFrame(IDirect3DDevice8* device, std::vector<DWORD>& pixels, UINT& width, UINT& height);

// How many devices exist: made and not yet destroyed by their last Release.
int compatLiveDevices();
